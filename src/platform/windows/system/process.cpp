/*
 * Answers questions about the running process (its files, arguments, environment and processors),
 * and starts other programs and waits for them. Strings of unknown length are read into a buffer
 * that grows until the answer fits. Many failures come back as an empty or fallback value;
 * StartProgram also hands out the error number. A process handle it gives out goes to
 * WaitForProgram once, which closes it.
 */
#include "platform/windows/system/process.h"

#include <windows.h>
#include <ntsecapi.h>
#include <psapi.h>
#include <shellapi.h>

namespace sys {
namespace {
std::wstring ModuleFile(HMODULE module) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return L"";
    // A path that fits returns its length without the terminator. A cut one returns the buffer's
    // size, so 260 from a buffer of 260 means another try with 520.
    if (n < buffer.size()) {
      std::wstring path(buffer.data(), n);
      return path.rfind(L"\\\\?\\", 0) == 0 ? path.substr(4) : path;
    }
    buffer.resize(buffer.size() * 2);
  }
}
}  // namespace

std::wstring OwnFile() { return ModuleFile(nullptr); }

std::vector<std::wstring> LoadedModuleFiles() {
  std::vector<std::wstring> files{OwnFile()};
  HMODULE modules[256];
  DWORD needed = 0;
  if (!K32EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &needed)) return files;
  // `needed` counts the bytes for all modules, even those the array had no room for, hence the
  // second bound. Module 0 is the program itself, already listed.
  for (DWORD i = 1; i < needed / sizeof(HMODULE) && i < 256; i++) files.push_back(ModuleFile(modules[i]));
  return files;
}

std::vector<std::wstring> Arguments() {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> arguments;
  for (int i = 0; words && i < count; i++) arguments.emplace_back(words[i]);
  if (words) LocalFree(words);
  return arguments;
}

bool EnvironmentValue(const std::wstring& name, std::wstring* value) {
  std::vector<wchar_t> buffer(256);
  for (;;) {
    // A result of 0 means either an empty variable or a missing one, and only the error tells them
    // apart. It is cleared first so that an old error is not taken for this call's.
    SetLastError(0);
    DWORD n = GetEnvironmentVariableW(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      value->clear();
      return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    }
    if (n < buffer.size()) {
      value->assign(buffer.data(), n);
      return true;
    }
    // Here `n` includes the terminator: a value of 300 characters asks for 301, and the next pass
    // returns 300.
    buffer.resize(n);
  }
}

void SetEnvironmentValue(const std::wstring& name, const std::wstring* value) {
  SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
}

// Entries that start with "=" are the system's record of the current folder of each drive.
std::vector<std::wstring> EnvironmentEntries() {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; entry && *entry; entry += wcslen(entry) + 1)
    if (entry[0] != L'=') entries.emplace_back(entry);
  if (block) FreeEnvironmentStringsW(block);
  return entries;
}

std::wstring WindowsFolder() {
  wchar_t folder[MAX_PATH];
  UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(folder, n) : std::wstring();
}

bool RandomBytes(void* bytes, uint32_t count) { return RtlGenRandom(bytes, count); }

uint32_t SetErrorMode(uint32_t mode) { return ::SetErrorMode(mode); }

int ProcessorsAvailable() {
  DWORD_PTR process, system;
  // The mask is 0 for a process with threads in several processor groups; that counts as 1. A mask
  // of binary 1011 gives 3.
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  return __builtin_popcountll(process);
}

bool StartProgram(const std::wstring& application, const std::wstring& commandLine, void** process, uint32_t* error) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  std::wstring line = commandLine;  // CreateProcessW may write to it
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    *error = GetLastError();
    return false;
  }
  CloseHandle(started.hThread);
  if (process) *process = started.hProcess;
  else CloseHandle(started.hProcess);
  return true;
}

uint32_t WaitForProgram(void* process) {
  WaitForSingleObject(process, INFINITE);
  // This stands where the exit code cannot be read.
  DWORD code = 1;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}
}  // namespace sys
