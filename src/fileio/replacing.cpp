// Temporary files, renaming and deleting: how an entry replaces a file only once it is complete.
#include <cstring>

#include "fileio/dos_calls.h"
#include "fileio/files.h"
#include "platform/keyboard.h"

namespace {
constexpr size_t TemporaryNameLength = 12;
}

void ConfineFilesToFolder(const char* ansiFolder) {
  char folder[PathBufferSize] = "";
  OemPathOf(folder, ansiFolder);
  DosConfineToFolder(folder);
}

HFILE FileCreateTemporary(const char* ansiName, char* ansiTemporary) {
  LastDosError = 0;
  const char* slash = std::strrchr(ansiName, '/');
  const char* backslash = std::strrchr(ansiName, '\\');
  if (backslash > slash) slash = backslash;
  size_t folderLength = slash ? slash - ansiName + 1 : 0;
  if (folderLength + TemporaryNameLength >= PathBufferSize) {
    ansiTemporary[0] = 0;
    LastDosError = 3;
    return MapDosError();
  }
  char oem[PathBufferSize];
  std::memcpy(ansiTemporary, ansiName, folderLength);
  ansiTemporary[folderLength] = 0;
  AnsiToOem(ansiTemporary, oem);
  if (folderLength == 0) std::strcpy(oem, "./");
  DosResult made = DosCreateTemp(oem, 0);
  if (made.carry) {
    ansiTemporary[0] = 0;
    return Outcome(made);
  }
  std::strcat(ansiTemporary, oem + std::strlen(oem) - TemporaryNameLength);
  return made.ax;
}

int FileRename(const char* ansiFrom, const char* ansiTo) {
  char from[PathBufferSize], to[PathBufferSize];
  LastDosError = 0;
  if (!OemPathOf(from, ansiFrom) || !OemPathOf(to, ansiTo)) return MapDosError();
  return Outcome(DosRename(from, to));
}

int FileDelete(const char* ansiName) {
  char name[PathBufferSize];
  LastDosError = 0;
  if (!OemPathOf(name, ansiName)) return MapDosError();
  return Outcome(DosDelete(name));
}
