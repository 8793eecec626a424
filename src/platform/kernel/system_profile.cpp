// What the machine claims to be (STOWLY_SYSTEM), and the version and flags that follow from it.
#include "platform/kernel.h"
#include "platform/settings.h"

namespace {
bool profileChosen;
SystemProfile profile;
}  // namespace

SystemProfile CurrentSystemProfile() {
  if (!profileChosen) {
    std::string name = PlatformSetting("STOWLY_SYSTEM");
    profile = name == "win31" ? SystemProfile::Windows31 : name == "nt" ? SystemProfile::WindowsNT : SystemProfile::Windows95;
    profileChosen = true;
  }
  return profile;
}

void SetSystemProfileForTests(SystemProfile chosen) {
  profile = chosen;
  profileChosen = true;
}

DWORD GetVersion() {
  switch (CurrentSystemProfile()) {
    case SystemProfile::Windows95: return 0x07005F03;
    case SystemProfile::Windows31: return 0x06160A03;
    default: return 0x05000A03;
  }
}

DWORD GetWinFlags() { return CurrentSystemProfile() == SystemProfile::WindowsNT ? static_cast<DWORD>(WF_WINNT) : 0; }
