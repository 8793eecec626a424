// Temporary files, renaming and deleting: how an entry replaces a file only once it is complete.
#include <cstring>

#include "fileio/dos_calls.h"
#include "fileio/files.h"
#include "platform/keyboard.h"

void ConfineFilesToFolder(const char* folder) {
  char copy[PathBufferSize] = "";
  CopyPath(copy, folder);
  DosConfineToFolder(copy);
}

HFILE FileCreateTemporary(const char* name, char* temporary) {
  LastDosError = 0;
  temporary[0] = 0;
  const char* slash = std::strrchr(name, '/');
  const char* backslash = std::strrchr(name, '\\');
  if (backslash > slash) slash = backslash;
  size_t folderLength = slash ? slash - name + 1 : 0;
  if (folderLength + TemporaryNameLength >= TemporaryPathSize) {
    LastDosError = 3;
    return MapDosError();
  }
  char made[TemporaryPathSize] = "./";
  if (folderLength) {
    std::memcpy(made, name, folderLength);
    made[folderLength] = 0;
  }
  DosResult created = DosCreateTemp(made, 0);
  if (created.carry) return Outcome(created);
  std::memcpy(temporary, name, folderLength);
  std::strcpy(temporary + folderLength, made + std::strlen(made) - TemporaryNameLength);
  return created.ax;
}

int FileRename(const char* from, const char* to) {
  char source[TemporaryPathSize], destination[PathBufferSize];
  LastDosError = 0;
  if (!CopyPath(source, from, sizeof source) || !CopyPath(destination, to)) return MapDosError();
  return Outcome(DosRename(source, destination));
}

int FileDelete(const char* name) {
  char copy[TemporaryPathSize];
  LastDosError = 0;
  if (!CopyPath(copy, name, sizeof copy)) return MapDosError();
  return Outcome(DosDelete(copy));
}
