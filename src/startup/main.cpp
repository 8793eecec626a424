// The program's start: the switches for scripts, the display, StubMain, and what follows on
// the shell once the dialogs are gone.
#include <string>

#include "core/stub_state.h"
#include "platform/display/driver.h"
#include "platform/kernel.h"
#include "startup/on_the_shell.h"
#include "startup/usage.h"

int main(int argc, char** argv) {
  argv = HostArguments(&argc, argv);
  InitTask(argv[0]);
  std::string commandLine;
  int code;
  if (!ReadShellSwitches(argc, argv, &commandLine, &code)) return code;
  if (!StartDisplay(!ShellSwitches.noX11)) return 3;
  ForgetDisplaySettings();
  NoteDisplay(Display().HoldsScreen(), Display().ShowsWindows());
  code = StubMain(reinterpret_cast<HINSTANCE>(1), commandLine.c_str());
  if (!Display().UserPresent()) NoteStartWithoutAuto(code);
  // A held program's status is known only once it has run.
  bool held = ProgramHeld();
  if (!held) Display().Note("exit " + std::to_string(code));
  if (!HandsOverScreen()) return code;
  if (Display().HoldsScreen()) StopDisplay();
  code = EndOnTheShell(code);
  if (held && DisplayRunning()) Display().Note("exit " + std::to_string(code));
  return code;
}
