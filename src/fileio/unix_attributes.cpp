// Modes and symbolic links over the Linux additions to the MS-DOS services.
#include "fileio/dos_calls.h"
#include "fileio/files.h"

namespace {
constexpr WORD PermissionBits = 0777;  // never set-user-ID, set-group-ID or sticky
}

bool UnixAttributesSupported() { return !ShortNamesOnly(); }

int SetFileMode(HFILE handle, WORD mode) { return Outcome(DosSetFileMode(static_cast<WORD>(handle), mode & PermissionBits)); }

WORD DefaultFileMode() { return DosDefaultFileMode(); }

int SetFolderMode(const char* ansiPath, WORD mode) {
  char path[PathBufferSize];
  LastDosError = 0;
  if (!OemPathOf(path, ansiPath)) return MapDosError();
  return Outcome(DosSetFolderMode(path, mode & PermissionBits));
}

int MakeLink(const char* ansiTarget, const char* ansiPath) {
  char target[PathBufferSize], path[PathBufferSize];
  LastDosError = 0;
  if (!OemPathOf(target, ansiTarget) || !OemPathOf(path, ansiPath)) return MapDosError();
  return Outcome(DosMakeLink(target, path));
}
