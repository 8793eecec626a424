/*
 * Signs the program on to the 3-D controls library and off again. Without the library, or on
 * Windows 95, the call does nothing.
 */
#include "ui/controls3d.h"

#include "core/stub_state.h"

namespace {
typedef BOOL (*Ctl3dCall)(HINSTANCE);
bool signedOn;
Ctl3dCall unregister;

HINSTANCE LoadControls3d() {
  HINSTANCE library = LoadLibrary("CTL3DV2.DLL");
  // LoadLibrary reports failure by a value below 32, not only by null.
  if (reinterpret_cast<uintptr_t>(library) < 32) library = LoadLibrary("CTL3D.DLL");
  return reinterpret_cast<uintptr_t>(library) < 32 ? nullptr : library;
}
}  // namespace

void Setup3dControls(bool on, HINSTANCE instance) {
  if (RunningOnWindows95) return;
  if (!on) {
    if (signedOn && unregister) unregister(instance);
    return;
  }
  HINSTANCE library = LoadControls3d();
  if (!library) return;
  auto autoSubclass = reinterpret_cast<Ctl3dCall>(GetProcAddress(library, "Ctl3dAutoSubclass"));
  auto registerProgram = reinterpret_cast<Ctl3dCall>(GetProcAddress(library, "Ctl3dRegister"));
  unregister = reinterpret_cast<Ctl3dCall>(GetProcAddress(library, "Ctl3dUnregister"));
  // Without all three functions the program does not sign on, as it could not sign off properly
  // later.
  if (!autoSubclass || !registerProgram || !unregister) {
    unregister = nullptr;
    return;
  }
  signedOn = true;
  registerProgram(instance);
  autoSubclass(instance);
}
