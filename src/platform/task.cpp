// Task start: the platform comes up, then the program's StubMain runs with its command line.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/display/driver.h"
#include "platform/kernel.h"
#include "platform/keyboard.h"
#include "platform/user.h"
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
}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardStreams();
  SetProgramInvocationName(argv[0]);
  if (argc > 1 && AnswerInformationRequest(argv[0], argv[1])) return 0;
  if (!StartDisplay()) return 3;
  // One command line, as the program's own parser reads it: an argument that holds a blank
  // is put in quotation marks, so that it stays one argument.
  std::string commandLine;
  for (int i = 1; i < argc; i++) {
    std::string argument = HostToAnsi(argv[i]);
    if (argument.find(' ') != std::string::npos) argument = '"' + argument + '"';
    commandLine += (i > 1 ? " " : "") + argument;
  }
  int code = StubMain(reinterpret_cast<HINSTANCE>(1), commandLine.c_str());
  if (!Display().UserPresent()) NoteStartWithoutAuto(code);
  Display().Note("exit " + std::to_string(code));
  return code;
}
