// Task start: what the platform does before the program's own start-up code runs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/kernel.h"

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

void InitTask(const char* programName) {
  HoldClosedStandardStreams();
  SetProgramInvocationName(programName);
}
