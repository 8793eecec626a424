#include "platform/dos/pending_temporary.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/kernel.h"

namespace {
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Read by the signal handler: only plain data, set before `active` and cleared after it.
struct PendingTemporary {
  int folder = -1;
  char name[PATH_MAX];
  volatile sig_atomic_t active = 0;
} pending;
std::string pendingPath;
struct sigaction previousActions[NSIG];

void RemovePendingAndEnd(int signal) {
  if (pending.active) unlinkat(pending.folder, pending.name, 0);
  const struct sigaction& previous = previousActions[signal];
  // An earlier handler (the terminal's) ends the program itself.
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
    return previous.sa_handler(signal);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void InstallHandlersOnce() {
  static bool installed;
  if (installed) return;
  installed = true;
  struct sigaction action = {};
  action.sa_handler = RemovePendingAndEnd;
  sigemptyset(&action.sa_mask);
  for (int s : EndingSignals) {
    sigaction(s, nullptr, &previousActions[s]);
    // A signal the caller ignores (nohup) ends nothing.
    if (previousActions[s].sa_handler != SIG_IGN) sigaction(s, &action, nullptr);
  }
}

void Release() {
  pending.active = 0;
  if (pending.folder >= 0) close(pending.folder);
  pending.folder = -1;
  pendingPath.clear();
}
}  // namespace

EndingSignalsHeld::EndingSignalsHeld() {
  InstallHandlersOnce();
  sigset_t held;
  sigemptyset(&held);
  for (int s : EndingSignals) sigaddset(&held, s);
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void RememberPendingTemporary(int folder, const std::string& name, const std::string& hostPath) {
  Release();
  if (name.size() >= sizeof pending.name) return;
  pending.folder = folder == AT_FDCWD ? AT_FDCWD : fcntl(folder, F_DUPFD_CLOEXEC, 0);
  std::memcpy(pending.name, name.c_str(), name.size() + 1);
  pendingPath = hostPath;
  pending.active = 1;
}

void ForgetPendingTemporary(const std::string& hostPath) {
  if (pending.active && hostPath == pendingPath) Release();
}

std::string TemporaryName() {
  static const char letters[] = "0123456789abcdefghijklmnopqrstuv";
  unsigned char random[7];
  if (!GetRandomBytes(random, sizeof random)) return "";
  std::string name = "~";
  for (unsigned char r : random) name += letters[r & 31];
  return name + ".tmp";
}
