// WinExec without a shell: the command line's words as a POSIX shell splits them, the first
// naming the program.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/display/driver.h"
#include "platform/dos/placed_files.h"
#include "platform/kernel.h"
#include "platform/keyboard.h"
#include "platform/text.h"

extern char** environ;

namespace {
enum : UINT { ExecNotFound = 2, ExecAccessDenied = 5, ExecNotExecutable = 11, ExecStarted = 33 };

struct ProgramCall {
  std::string program;  // where it was found
  std::vector<std::string> words;
};
ProgramCall held;
bool isHeld;
std::vector<std::string> heldArguments;

// A name with a slash as it stands; a bare name is a file this run put into the current
// folder, else PATH's. PATH's relative folders would name the current folder, which another
// user may share, so they do not count.
std::string Locate(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  if (PlacedInCurrentFolder(name)) return "./" + name;
  return FindOnPath(name, F_OK, false);
}

UINT Check(const std::string& program) {
  struct stat info;
  if (program.empty() || stat(program.c_str(), &info) != 0) return ExecNotFound;
  if (!S_ISREG(info.st_mode)) return ExecAccessDenied;
  if (access(program.c_str(), X_OK) != 0) return ExecNotExecutable;
  return ExecStarted;
}

UINT Prepare(const std::string& commandLine, ProgramCall* call) {
  if (!SplitCommandLine(commandLine, &call->words) || call->words.empty()) return ExecNotFound;
  call->program = Locate(call->words[0]);
  return Check(call->program);
}

UINT SpawnFailure(int failure) {
  if (failure == ENOEXEC) return ExecNotExecutable;
  if (failure == EACCES) return ExecAccessDenied;
  return failure ? ExecNotFound : ExecStarted;
}

int Spawn(const ProgramCall& call, pid_t* child, const posix_spawnattr_t* attributes) {
  std::vector<char*> argv;
  for (const std::string& w : call.words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  return posix_spawn(child, call.program.c_str(), nullptr, attributes, argv.data(), environ);
}

int StatusOf(int status) { return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status); }

// As system() does: Ctrl+C and Ctrl+\ reach the program, which decides, while this one waits;
// the program gets them as they were before (ignored stays ignored) and the signal mask of old.
struct SignalsWhileWaiting {
  struct sigaction oldInterrupt, oldQuit;
  sigset_t oldMask;
  posix_spawnattr_t attributes;
  SignalsWhileWaiting() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInterrupt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    sigprocmask(SIG_SETMASK, nullptr, &oldMask);
    sigset_t defaults;
    sigemptyset(&defaults);
    if (oldInterrupt.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
    if (oldQuit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &oldMask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SignalsWhileWaiting() {
    posix_spawnattr_destroy(&attributes);
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
  }
};
}  // namespace

UINT WinExec(const char* commandLine, UINT) {
  std::string host = AnsiToHost(commandLine);
  ProgramCall call;
  UINT result = Prepare(host, &call);
  pid_t child;
  if (result == ExecStarted) result = SpawnFailure(Spawn(call, &child, nullptr));
  Display().Note("exec " + host + " -> " + std::to_string(result));
  return result;
}

UINT WinExecHeld(const char* commandLine) {
  std::string host = AnsiToHost(commandLine);
  UINT result = Prepare(host, &held);
  isHeld = result == ExecStarted;
  held.words.insert(held.words.end(), heldArguments.begin(), heldArguments.end());
  for (const std::string& word : heldArguments) host += " " + QuotedWord(word);
  Display().Note("exec " + host + " -> " + std::to_string(result));
  return result;
}

void AppendHeldProgramArgument(const char* word) { heldArguments.push_back(word); }

bool ProgramHeld() { return isHeld; }

// Looked up again: what it found may have gone since (a file in the destination replaced).
int RunHeldProgram(UINT* failure) {
  isHeld = false;
  std::string found = held.program;
  held.program = Locate(held.words[0]);
  *failure = held.program == found ? Check(held.program) : static_cast<UINT>(ExecNotFound);
  if (*failure != ExecStarted) return -1;
  SignalsWhileWaiting signals;
  pid_t child;
  *failure = SpawnFailure(Spawn(held, &child, &signals.attributes));
  if (*failure != ExecStarted) return -1;
  int status;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return 1;  // it ran, and what became of it is unknown
  return StatusOf(status);
}
