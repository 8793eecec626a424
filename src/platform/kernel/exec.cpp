// WinExec without a shell: the first blank-separated word names the program; a part in
// quotation marks belongs to one word, blanks and all.
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/display/driver.h"
#include "platform/kernel.h"
#include "platform/keyboard.h"
#include "platform/text.h"

extern char** environ;

namespace {
enum : UINT { ExecNotFound = 2, ExecAccessDenied = 5, ExecNotExecutable = 11, ExecStarted = 33 };

// Where the program is: a name with a slash as it stands, else the current folder, then PATH.
std::string Locate(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  if (access(program.c_str(), F_OK) == 0) return "./" + program;
  return FindOnPath(program, F_OK);
}

UINT Start(const std::vector<std::string>& words) {
  std::string program = Locate(words[0]);
  struct stat info;
  if (program.empty() || stat(program.c_str(), &info) != 0) return ExecNotFound;
  if (!S_ISREG(info.st_mode)) return ExecAccessDenied;
  if (access(program.c_str(), X_OK) != 0) return ExecNotExecutable;
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t child;
  int failure = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (failure == ENOEXEC) return ExecNotExecutable;
  if (failure == EACCES) return ExecAccessDenied;
  return failure ? ExecNotFound : ExecStarted;
}
}  // namespace

UINT WinExec(const char* commandLine, UINT) {
  std::string host = AnsiToHost(commandLine);
  std::vector<std::string> words = CommandWords(host);
  UINT result = words.empty() ? static_cast<UINT>(ExecNotFound) : Start(words);
  Display().Note("exec " + host + " -> " + std::to_string(result));
  return result;
}
