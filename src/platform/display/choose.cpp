// The display on Linux: the one asked for, else X11, the terminal or none.
#include <unistd.h>

#include "platform/display/headless.h"
#include "platform/display/start.h"
#include "platform/display/terminal.h"
#include "platform/display/x11.h"
#include "platform/language.h"
#include "platform/settings.h"

namespace {
// Standard input and output are a terminal that cannot show a dialog: unattended runs go on
// without a screen, one that needs the user ends at once with this line.
std::unique_ptr<DisplayDriver> StartWithoutFullScreen(const std::string& transcript) {
  std::string refusal =
      "stowly-sfx: " + InterfaceFormatted(InterfaceText::DisplayNeedsCursor, PlatformSetting("TERM").c_str()) + "\n";
  return MakeHeadlessDisplay(PlatformSetting("STOWLY_SCRIPT"), transcript, refusal);
}

bool Started(std::unique_ptr<DisplayDriver> driver) {
  UseDisplay(std::move(driver));
  return DisplayStarted();
}
}  // namespace

// The display asked for; else X11 where DISPLAY names a server that answers, else the terminal
// when standard input and output are one, else none (headless). Without windows X11 is never
// taken, even where it is asked for.
bool StartDisplay(bool windowsAllowed) {
  std::string asked = PlatformSetting("STOWLY_DISPLAY"), transcript = PlatformSetting("STOWLY_TRANSCRIPT"), why;
  if (!windowsAllowed && asked == "x11") asked.clear();
  bool choosing = asked.empty();
  if (asked == "x11" || (choosing && windowsAllowed && !PlatformSetting("DISPLAY").empty())) {
    if (Started(MakeX11Display(transcript, &why))) return true;
    if (!choosing) return RefuseDisplay(asked, why);
  }
  if (asked == "terminal" || (choosing && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))) {
    if (!TerminalPlacesCursor()) {
      if (!choosing) return RefuseDisplay(asked, InterfaceFormatted(InterfaceText::WhyCannotPlaceCursor, PlatformSetting("TERM").c_str()));
      return Started(StartWithoutFullScreen(transcript));
    }
    if (Started(MakeTerminalDisplay(transcript, &why))) return true;
    if (!choosing) return RefuseDisplay(asked, why);
  }
  if (!choosing && asked != "headless" && asked != "x11" && asked != "terminal") return RefuseDisplay(asked, InterfaceTextOf(InterfaceText::WhyNoSuchDisplay));
  return Started(StartHeadless());
}
