#include "platform/threads.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {
// The kernel grows the table of a process's descriptors as they are opened; where threads share
// it, each growth waits until no processor may still read the old one, for milliseconds. So it
// is grown once, before the first thread, to what the threads' work may hold open.
void GrowDescriptorTable() {
  constexpr int Held = 2048;
  int fd = fcntl(0, F_DUPFD_CLOEXEC, std::min(OpenFilesAllowed(), Held) - 1);
  if (fd >= 0) close(fd);
}
}  // namespace

bool StartHelperThread(void* (*run)(void*), void* argument) {
  // The first thread is started by the program's own: only it writes this.
  static bool grown;
  if (!grown) {
    GrowDescriptorTable();
    grown = true;
  }
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_t thread;
  bool started = pthread_create(&thread, nullptr, run, argument) == 0;
  if (started) pthread_detach(thread);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

int ProcessorsAvailable() {
  cpu_set_t cpus;
  return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
}

int OpenFilesAllowed() {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  return limit.rlim_cur > INT32_MAX ? INT32_MAX : static_cast<int>(limit.rlim_cur);
}
