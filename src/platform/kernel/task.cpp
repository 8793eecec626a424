// Task start: what the platform does before the program's own start-up code runs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/kernel.h"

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

char** HostArguments(int*, char** argv) { return argv; }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO); }
