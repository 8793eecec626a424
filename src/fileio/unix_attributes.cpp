// Modes and symbolic links over the Linux additions to the MS-DOS services.
#include "fileio/dos_calls.h"
#include "fileio/files.h"
#include "platform/keyboard.h"

namespace {
constexpr WORD PermissionBits = 0777;  // never set-user-ID, set-group-ID or sticky

int Outcome(DosResult result) {
  LastDosError = result.carry ? result.ax : 0;
  return MapDosError();
}
}  // namespace

bool UnixAttributesSupported() { return !ShortNamesOnly(); }

int SetFileMode(HFILE handle, WORD mode) { return Outcome(DosSetFileMode(static_cast<WORD>(handle), mode & PermissionBits)); }

int SetFolderMode(const char* ansiPath, WORD mode) {
  char path[PathBufferSize];
  LastDosError = 0;
  if (!CopyPath(path, ansiPath)) return MapDosError();
  AnsiToOem(path, path);
  return Outcome(DosSetFolderMode(path, mode & PermissionBits));
}

int MakeLink(const char* ansiTarget, const char* ansiPath) {
  char target[PathBufferSize], path[PathBufferSize];
  LastDosError = 0;
  if (!CopyPath(target, ansiTarget) || !CopyPath(path, ansiPath)) return MapDosError();
  AnsiToOem(target, target);
  AnsiToOem(path, path);
  return Outcome(DosMakeLink(target, path));
}
