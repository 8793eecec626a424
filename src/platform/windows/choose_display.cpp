// The display on Windows: the one asked for, else the system's windows where the desktop is
// one a user sees, else none (headless): a service, or a program started over SSH, would wait
// for ever for an answer to a dialog that no one sees. Without windows the system's are not
// taken, even where they are asked for.
#include "platform/display/start.h"
#include "platform/language.h"
#include "platform/settings.h"
#include "platform/windows/system_display.h"

bool StartDisplay(bool windowsAllowed) {
  std::string asked = PlatformSetting("STOWLY_DISPLAY"), why;
  if (!windowsAllowed && asked == "windows") asked.clear();
  bool choosing = asked.empty();
  if (asked == "windows" || (choosing && windowsAllowed)) {
    UseDisplay(MakeSystemDisplay(PlatformSetting("STOWLY_TRANSCRIPT"), &why));
    if (DisplayStarted()) return true;
    if (!choosing) return RefuseDisplay(asked, why);
  }
  if (!choosing && asked != "headless") return RefuseDisplay(asked, InterfaceTextOf(InterfaceText::WhyNoSuchDisplay));
  UseDisplay(StartHeadless());
  return DisplayStarted();
}
