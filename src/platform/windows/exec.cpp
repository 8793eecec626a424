// WinExec on Windows: the program named by the command line's first word, found as below, is
// started with CreateProcessW and the whole command line, without a shell.
#include <string>
#include <vector>

#include "platform/display/driver.h"
#include "platform/kernel.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "platform/windows/places.h"
#include "platform/windows/system/files.h"
#include "platform/windows/system/process.h"
#include "platform/windows/utf16.h"

namespace {
enum : UINT { ExecNotFound = 2, ExecAccessDenied = 5, ExecNotExecutable = 11, ExecStarted = 33 };
enum : uint32_t { ErrorAccessDenied = 5, ErrorBadExeFormat = 193, ErrorExeMachineTypeMismatch = 216 };

struct ProgramCall {
  std::string name, program, commandLine;  // as given, where it was found, the whole line
};
ProgramCall held;
bool isHeld;
std::vector<std::string> heldArguments;

bool HasFolder(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

std::vector<std::string> Spellings(const std::string& name) {
  size_t part = name.find_last_of("\\/:");
  bool extension = name.find('.', part == std::string::npos ? 0 : part) != std::string::npos;
  return extension ? std::vector<std::string>{name} : std::vector<std::string>{name, name + ".exe"};
}

UINT Check(const std::string& program) {
  std::wstring full = program.empty() ? std::wstring() : FullWin32Path(program);
  sys::Kind kind = full.empty() ? sys::Kind::Missing : sys::KindAt(sys::At{nullptr, full}, true);
  if (kind == sys::Kind::Missing) return ExecNotFound;
  return kind == sys::Kind::Folder ? ExecAccessDenied : ExecStarted;
}

// A name with a folder as it stands; a bare name is a file this run put into the current folder,
// else one of PATH's absolute folders: the folder of the self-extractor and the current one,
// where the system would look first, may hold files of others. ".exe" is tried behind a name
// without one, as the system does.
std::string Locate(const std::string& name) {
  std::vector<std::string> spellings = Spellings(name);
  if (HasFolder(name)) {
    for (const std::string& spelling : spellings)
      if (Check(spelling) == ExecStarted) return spelling;
    return name;
  }
  for (const std::string& spelling : spellings)
    if (PlacedInCurrentFolder(spelling)) return ".\\" + spelling;
  for (const std::string& spelling : spellings) {
    std::string found = FindOnPath(spelling, 0, false);
    if (!found.empty()) return found;
  }
  return "";
}

UINT Prepare(const std::string& commandLine, ProgramCall* call) {
  std::vector<std::string> words;
  if (!SplitCommandLine(commandLine, &words) || words.empty()) return ExecNotFound;
  call->name = words[0];
  call->program = Locate(words[0]);
  call->commandLine = commandLine;
  return Check(call->program);
}

UINT StartFailure(uint32_t error) {
  if (error == ErrorBadExeFormat || error == ErrorExeMachineTypeMismatch) return ExecNotExecutable;
  return error == ErrorAccessDenied ? ExecAccessDenied : ExecNotFound;
}

UINT Start(const ProgramCall& call, void** process) {
  uint32_t error;
  if (sys::StartProgram(FullWin32Path(call.program), Utf16Of(call.commandLine), process, &error)) return ExecStarted;
  return StartFailure(error);
}

// A status past the range of an int is an exception's (0xC0000005 for an access violation).
int StatusOf(uint32_t code) { return code > INT32_MAX ? 255 : static_cast<int>(code); }
}  // namespace

UINT WinExec(const char* commandLine, UINT) {
  std::string host = AnsiToHost(commandLine);
  ProgramCall call;
  UINT result = Prepare(host, &call);
  if (result == ExecStarted) result = Start(call, nullptr);
  Display().Note("exec " + host + " -> " + std::to_string(result));
  return result;
}

// The words after the command line's own are quoted as the C runtime reads them, so that
// each reaches the program as one argument.
UINT WinExecHeld(const char* commandLine) {
  std::string host = AnsiToHost(commandLine);
  UINT result = Prepare(host, &held);
  isHeld = result == ExecStarted;
  for (const std::string& word : heldArguments) host += " " + QuotedWord(word);
  held.commandLine = host;
  Display().Note("exec " + host + " -> " + std::to_string(result));
  return result;
}

void AppendHeldProgramArgument(const char* word) { heldArguments.push_back(word); }

bool ProgramHeld() { return isHeld; }

// Looked up again: what it found may have gone since (a file in the destination replaced). The
// folders held open are let go first, so that the program may rename or remove them.
int RunHeldProgram(UINT* failure) {
  isHeld = false;
  std::string found = held.program;
  held.program = Locate(held.name);
  *failure = held.program == found ? Check(held.program) : static_cast<UINT>(ExecNotFound);
  if (*failure != ExecStarted) return -1;
  LetGoOfFolders();
  void* process = nullptr;
  *failure = Start(held, &process);
  if (*failure != ExecStarted) return -1;
  return StatusOf(sys::WaitForProgram(process));
}
