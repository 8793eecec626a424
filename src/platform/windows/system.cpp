// KERNEL's view of the system on Windows: settings, the program's own file and what it has
// loaded, the environment and the Windows folder.
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/kernel.h"
#include "platform/language.h"
#include "platform/keyboard.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/windows/places.h"
#include "platform/windows/system/files.h"
#include "platform/windows/system/process.h"
#include "platform/windows/system/registry.h"
#include "platform/windows/utf16.h"

namespace {
constexpr uintptr_t FirstFoundModule = 0x1000;
std::vector<std::string> foundModules;
std::vector<sys::Identity> mappedFiles;  // the program's file first
bool mappedFilesKnown;
UINT errorMode;

bool IdentityAt(sys::At at, sys::Identity* identity) {
  sys::Handle handle = sys::OpenAnything(at, 0);
  bool known = handle && sys::IdentityOf(handle, identity);
  sys::Close(handle);
  return known;
}

void LearnMappedFiles() {
  mappedFiles.clear();
  for (const std::wstring& file : sys::LoadedModuleFiles()) {
    sys::Identity identity;
    if (!file.empty() && IdentityAt(sys::At{nullptr, file}, &identity)) mappedFiles.push_back(identity);
  }
  mappedFilesKnown = true;
}
}  // namespace

bool GetRandomBytes(void* bytes, DWORD count) { return sys::RandomBytes(bytes, count); }

std::string PlatformSetting(const char* name, const std::string& fallback) {
  std::wstring value;
  return sys::EnvironmentValue(Utf16Of(name), &value) && !value.empty() ? Utf8Of(value) : fallback;
}

std::vector<std::string> SystemLanguages() {
  std::vector<std::string> languages;
  for (const std::wstring& name : sys::UserDisplayLanguages())  // "de-DE" is "de"
    languages.push_back(Utf8Of(name.substr(0, name.find(L'-'))));
  return languages;
}

void SetPlatformSetting(const char* name, const char* value) {
  std::wstring wide = Utf16Of(value);
  sys::SetEnvironmentValue(Utf16Of(name), &wide);
}

void ClearPlatformSetting(const char* name) { sys::SetEnvironmentValue(Utf16Of(name), nullptr); }

// The system's own too: without SEM_FAILCRITICALERRORS a drive without a disk asks the user.
UINT SetErrorMode(UINT mode) {
  UINT old = errorMode;
  errorMode = mode;
  sys::SetErrorMode(mode);
  return old;
}

int GetModuleFileName(HINSTANCE instance, char* buffer, int size) {
  uintptr_t handle = reinterpret_cast<uintptr_t>(instance);
  if (handle >= FirstFoundModule && handle - FirstFoundModule < foundModules.size())
    return static_cast<int>(CopyToBuffer(foundModules[handle - FirstFoundModule], buffer, size).size());
  return static_cast<int>(CopyToBuffer(HostToOem(Utf8Of(sys::OwnFile())), buffer, size).size());
}

// The file at the path, below the confining folder a link itself, compared by volume and file
// index with the program's file and the modules it has loaded: whatever name leads to it.
HINSTANCE GetModuleHandle(const char* path) {
  Place at(HostPathOf(path));
  sys::Identity wanted;
  if (!at.Resolved() || !IdentityAt(at.At(), &wanted)) return nullptr;
  if (!mappedFilesKnown) LearnMappedFiles();
  bool loaded = false;
  for (const sys::Identity& file : mappedFiles) loaded |= file.SameFile(wanted);
  if (!loaded) return nullptr;
  foundModules.push_back(path);
  return reinterpret_cast<HINSTANCE>(FirstFoundModule + foundModules.size() - 1);
}

void ForgetMappedFiles() { mappedFilesKnown = false; }

const char* GetDOSEnvironment() {
  static std::string block;
  if (block.empty()) {
    for (const std::wstring& entry : sys::EnvironmentEntries()) {
      block += HostToOem(Utf8Of(entry));
      block += '\0';
    }
    block += '\0';
  }
  return block.c_str();
}

UINT GetWindowsDirectory(char* buffer, UINT size) {
  std::string folder = PlatformSetting("STOWLY_WINDIR", Utf8Of(sys::WindowsFolder()));
  return static_cast<UINT>(CopyToBuffer(HostToOem(folder), buffer, static_cast<int>(size)).size());
}

const char* HomeVariable() { return "USERPROFILE="; }
