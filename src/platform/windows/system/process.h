// The Win32 side of the task: its file, its arguments and environment, the Windows folder,
// random bytes, and the programs it starts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sys {
std::wstring OwnFile();
// The files of the modules the process has loaded, its own first.
std::vector<std::wstring> LoadedModuleFiles();
std::vector<std::wstring> Arguments();

bool EnvironmentValue(const std::wstring& name, std::wstring* value);
// A value of nullptr removes the variable.
void SetEnvironmentValue(const std::wstring& name, const std::wstring* value);
// "NAME=value" for each variable.
std::vector<std::wstring> EnvironmentEntries();

std::wstring WindowsFolder();
bool RandomBytes(void* bytes, uint32_t count);
// The processors of the process's affinity; at least 1.
int ProcessorsAvailable();
uint32_t SetErrorMode(uint32_t mode);

// Starts `application` (a full path) with `commandLine` as its command line, in the current
// folder; `process` (where given) gets a handle to wait for, else none is kept. False with the
// Win32 error in `error`.
bool StartProgram(const std::wstring& application, const std::wstring& commandLine, void** process, uint32_t* error);
// The exit code of the program, once it has ended.
uint32_t WaitForProgram(void* process);
}  // namespace sys
