// The display on Windows: the one asked for, else the system's windows where the desktop is
// one a user sees, else none (headless): a service, or a program started over SSH, would wait
// for ever for an answer to a dialog that no one sees.
#include "platform/display/start.h"
#include "platform/settings.h"
#include "platform/windows/system_display.h"

bool StartDisplay() {
  std::string asked = PlatformSetting("STOWLY_DISPLAY"), why;
  bool choosing = asked.empty();
  if (asked == "windows" || choosing) {
    UseDisplay(MakeSystemDisplay(PlatformSetting("STOWLY_TRANSCRIPT"), &why));
    if (DisplayStarted()) return true;
    if (!choosing) return RefuseDisplay(asked, why);
  }
  if (!choosing && asked != "headless") return RefuseDisplay(asked, "there is no such display");
  UseDisplay(StartHeadless());
  return DisplayStarted();
}
