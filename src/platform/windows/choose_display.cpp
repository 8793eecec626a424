// The display on Windows: the one asked for, else the system's windows where the desktop is
// one a user sees, else none (headless).
#include "platform/display/start.h"
#include "platform/settings.h"

bool StartDisplay() {
  std::string asked = PlatformSetting("STOWLY_DISPLAY");
  if (!asked.empty() && asked != "headless") return RefuseDisplay(asked, "there is no such display");
  UseDisplay(StartHeadless());
  return DisplayStarted();
}
