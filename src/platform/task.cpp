// Task start: the platform comes up, then the program's StubMain runs with its command line;
// at its end the screen is handed back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/display/driver.h"
#include "platform/kernel.h"
#include "platform/settings.h"
#include "startup/usage.h"

int StubMain(HINSTANCE instance, const char* commandLine);

// An exception that nothing catches ends the program without the runtime's verbose handler,
// whose demangler would otherwise travel in every self-extractor.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace {
// Started with a standard stream closed (as cron or a daemon may start it), the program's first
// files would take its descriptor, and what is written to that stream would land in them.
void HoldClosedStandardStreams() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor, this one; without /dev/null one that takes no writes.
    if (open("/dev/null", O_RDWR) < 0) open("/", O_PATH);
  }
}

// Windows on a screen: X11, asked for or chosen where DISPLAY is set. The terminal draws in
// character cells, one unit wide; a headless display has no one or only a script to answer.
bool DisplayShowsWindows() {
  std::string asked = PlatformSetting("STOWLY_DISPLAY");
  if (asked == "headless" || asked == "terminal" || !Display().UserPresent()) return false;
  if (asked.empty() && PlatformSetting("DISPLAY").empty()) return false;
  return Display().Font("", 8).averageWidth > 1;
}

// The driver ends: the terminal gets its modes and its screen back, the windows close.
void CloseDisplay() { SetDisplayForTests(nullptr); }
}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardStreams();
  SetProgramInvocationName(argv[0]);
  std::string commandLine;
  int code;
  if (!ReadShellSwitches(argc, argv, &commandLine, &code)) return code;
  if (!StartDisplay()) return 3;
  NoteDisplay(Display().UserPresent(), DisplayShowsWindows());
  code = StubMain(reinterpret_cast<HINSTANCE>(1), commandLine.c_str());
  if (!Display().UserPresent()) NoteStartWithoutAuto(code);
  // A held program's status is known only once it has run, with the display gone.
  if (!ProgramHeld()) Display().Note("exit " + std::to_string(code));
  if (!HandsOverScreen()) return code;
  CloseDisplay();
  return EndOnTheShell(code);
}
