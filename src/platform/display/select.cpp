#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display/driver.h"
#include "platform/display/headless.h"
#include "platform/display/terminal.h"
#include "platform/display/x11.h"
#include "platform/language.h"
#include "platform/settings.h"

namespace {
std::unique_ptr<DisplayDriver> current;

std::unique_ptr<DisplayDriver> StartHeadless() {
  std::string script = PlatformSetting("STOWLY_SCRIPT");
  std::FILE* readable = script.empty() ? nullptr : std::fopen(script.c_str(), "r");
  if (readable) std::fclose(readable);
  if (!script.empty() && !readable) {
    std::fprintf(stderr, "stowly-sfx: %s\n", InterfaceFormatted(InterfaceText::ScriptUnreadable, script.c_str()).c_str());
    return nullptr;
  }
  return MakeHeadlessDisplay(script, PlatformSetting("STOWLY_TRANSCRIPT"));
}
// Standard input and output are a terminal that cannot show a dialog: unattended runs go on
// without a screen, one that needs the user ends at once with this line.
std::unique_ptr<DisplayDriver> StartWithoutFullScreen(const std::string& transcript) {
  std::string refusal =
      "stowly-sfx: " + InterfaceFormatted(InterfaceText::DisplayNeedsCursor, PlatformSetting("TERM").c_str()) + "\n";
  return MakeHeadlessDisplay(PlatformSetting("STOWLY_SCRIPT"), transcript, refusal);
}

bool Refuse(const std::string& asked, const std::string& why) {
  std::fprintf(stderr, "stowly-sfx: %s\n", InterfaceFormatted(InterfaceText::DisplayCannotStart, asked.c_str(), why.c_str()).c_str());
  return false;
}
}  // namespace

DisplayDriver& Display() {
  if (!current) current = StartHeadless();
  if (!current) std::exit(3);
  return *current;
}

void SetDisplayForTests(std::unique_ptr<DisplayDriver> driver) { current = std::move(driver); }

void StopDisplay() { current.reset(); }

bool DisplayRunning() { return current != nullptr; }

// The display asked for; else X11 where DISPLAY names a server that answers, else the terminal
// when standard input and output are one, else none (headless). Without windows X11 is never
// taken, even where it is asked for.
bool StartDisplay(bool windowsAllowed) {
  std::string asked = PlatformSetting("STOWLY_DISPLAY"), transcript = PlatformSetting("STOWLY_TRANSCRIPT"), why;
  if (!windowsAllowed && asked == "x11") asked.clear();
  bool choosing = asked.empty();
  if (asked == "x11" || (choosing && windowsAllowed && !PlatformSetting("DISPLAY").empty())) {
    current = MakeX11Display(transcript, &why);
    if (current) return true;
    if (!choosing) return Refuse(asked, why);
  }
  if (asked == "terminal" || (choosing && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))) {
    if (!TerminalPlacesCursor()) {
      if (!choosing) return Refuse(asked, InterfaceFormatted(InterfaceText::WhyCannotPlaceCursor, PlatformSetting("TERM").c_str()));
      current = StartWithoutFullScreen(transcript);
      return current != nullptr;
    }
    current = MakeTerminalDisplay(transcript, &why);
    if (current) return true;
    if (!choosing) return Refuse(asked, why);
  }
  if (!choosing && asked != "headless" && asked != "x11" && asked != "terminal") return Refuse(asked, InterfaceTextOf(InterfaceText::WhyNoSuchDisplay));
  current = StartHeadless();
  return current != nullptr;
}
