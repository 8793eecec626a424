#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/language.h"
#include "platform/kernel.h"
#include "platform/keyboard.h"
#include "platform/settings.h"
#include "platform/text.h"

extern char** environ;

namespace {
constexpr uintptr_t FirstFoundModule = 0x1000;
std::vector<std::string> foundModules;
std::string invocationFile;  // argv[0] as the shell found it, resolved before any change of folder
UINT errorMode;

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The program's own file: as /proc names it, else as argv[0] led to it; "" when neither does.
std::string OwnFile() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, n) : invocationFile;
}

// Files compare by device and inode: one stat for a name, whatever links lead to it.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
};
std::vector<FileIdentity> mappedFiles;  // the program's file first
bool mappedFilesKnown;

bool IdentityOf(const std::string& path, FileIdentity* identity) {
  struct stat s;
  if (stat(path.c_str(), &s) != 0) return false;
  *identity = {s.st_dev, s.st_ino};
  return true;
}

void LearnMappedFiles() {
  mappedFiles.clear();
  FileIdentity identity;
  std::string self = OwnFile();
  if (!self.empty() && IdentityOf(self, &identity)) mappedFiles.push_back(identity);
  std::vector<std::string> maps;
  ReadLines("/proc/self/maps", &maps);
  for (const std::string& line : maps) {
    size_t slash = line.find('/');
    if (slash != std::string::npos && IdentityOf(line.substr(slash), &identity)) mappedFiles.push_back(identity);
  }
  mappedFilesKnown = true;
}
}  // namespace

// Through PATH when the name has no slash, as the shell looked it up.
void SetProgramInvocationName(const char* name) {
  std::string given = name ? name : "";
  invocationFile = given.empty() ? "" : RealPath(given.find('/') != std::string::npos ? given : FindOnPath(given, X_OK));
}

// The system call, not the C library's wrapper, which older C libraries lack; kernels older
// than the call have the device.
bool GetRandomBytes(void* bytes, DWORD count) {
  if (syscall(SYS_getrandom, bytes, count, 0) == static_cast<long>(count)) return true;
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  bool got = fd >= 0 && read(fd, bytes, count) == static_cast<ssize_t>(count);
  if (fd >= 0) close(fd);
  return got;
}

std::string PlatformSetting(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

void SetPlatformSetting(const char* name, const char* value) { setenv(name, value, 1); }

void ClearPlatformSetting(const char* name) { unsetenv(name); }

std::vector<std::string> SystemLanguages() { return {}; }

UINT SetErrorMode(UINT mode) {
  UINT old = errorMode;
  errorMode = mode;
  return old;
}

int GetModuleFileName(HINSTANCE instance, char* buffer, int size) {
  uintptr_t handle = reinterpret_cast<uintptr_t>(instance);
  if (handle >= FirstFoundModule && handle - FirstFoundModule < foundModules.size())
    return static_cast<int>(CopyToBuffer(foundModules[handle - FirstFoundModule], buffer, size).size());
  return static_cast<int>(CopyToBuffer(HostToOem(OwnFile()), buffer, size).size());
}

// A module found by path answers GetModuleFileName with the path it was found by: the file is
// the same one, and so is its name to the caller.
HINSTANCE GetModuleHandle(const char* path) {
  FileIdentity wanted;
  if (!IdentityOf(HostPathOf(path), &wanted)) return nullptr;
  if (!mappedFilesKnown) LearnMappedFiles();
  bool loaded = false;
  for (const FileIdentity& file : mappedFiles) loaded |= file == wanted;
  if (!loaded) return nullptr;
  foundModules.push_back(path);
  return reinterpret_cast<HINSTANCE>(FirstFoundModule + foundModules.size() - 1);
}

void ForgetMappedFiles() { mappedFilesKnown = false; }

const char* GetDOSEnvironment() {
  static std::string block;
  if (block.empty()) {
    for (char** entry = environ; *entry; entry++) {
      block += HostToOem(*entry);
      block += '\0';
    }
    block += '\0';
  }
  return block.c_str();
}

UINT GetWindowsDirectory(char* buffer, UINT size) {
  std::string folder = PlatformSetting("STOWLY_WINDIR");
  if (folder.empty()) folder = PlatformSetting("HOME");
  return static_cast<UINT>(CopyToBuffer(HostToOem(folder), buffer, static_cast<int>(size)).size());
}

const char* HomeVariable() { return "HOME="; }
