#include "platform/dos/pending_temporary.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/kernel.h"

namespace {
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Read by the signal handler: only plain data, set before `active` and cleared after it. A run
// on several threads has a temporary for each entry in work.
constexpr int MostPending = 80;
struct PendingTemporary {
  int folder = -1;
  char name[PATH_MAX];
  volatile sig_atomic_t active = 0;
  std::string hostPath;
};
PendingTemporary pending[MostPending];
struct sigaction previousActions[NSIG];

void RemovePendingAndEnd(int signal) {
  for (PendingTemporary& p : pending)
    if (p.active) unlinkat(p.folder, p.name, 0);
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

void Release(PendingTemporary& p) {
  p.active = 0;
  if (p.folder >= 0) close(p.folder);
  p.folder = -1;
  p.hostPath.clear();
}

// A free place, else the oldest: that temporary is no longer removed by a signal.
PendingTemporary& PlaceForPending() {
  static int next;
  for (PendingTemporary& p : pending)
    if (!p.active) return p;
  PendingTemporary& oldest = pending[next];
  next = (next + 1) % MostPending;
  Release(oldest);
  return oldest;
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
  PendingTemporary& p = PlaceForPending();
  if (name.size() >= sizeof p.name) return;
  p.folder = folder == AT_FDCWD ? AT_FDCWD : fcntl(folder, F_DUPFD_CLOEXEC, 0);
  std::memcpy(p.name, name.c_str(), name.size() + 1);
  p.hostPath = hostPath;
  p.active = 1;
}

void ForgetPendingTemporary(const std::string& hostPath) {
  for (PendingTemporary& p : pending)
    if (p.active && p.hostPath == hostPath) Release(p);
}

std::string TemporaryName() {
  static const char letters[] = "0123456789abcdefghijklmnopqrstuv";
  unsigned char random[7];
  if (!GetRandomBytes(random, sizeof random)) return "";
  std::string name = "~";
  for (unsigned char r : random) name += letters[r & 31];
  return name + ".tmp";
}
