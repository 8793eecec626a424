// Modes and symbolic links over the Linux additions to the MS-DOS services.
#include "fileio/dos_calls.h"
#include "fileio/files.h"

namespace {
constexpr WORD PermissionBits = 0777;  // never set-user-ID, set-group-ID or sticky
}

bool UnixAttributesSupported() { return !ShortNamesOnly(); }

// Bits above the permissions are dropped silently: 04755 is set as 0755.
int SetFileMode(HFILE handle, WORD mode) { return Outcome(DosSetFileMode(static_cast<WORD>(handle), mode & PermissionBits)); }

WORD DefaultFileMode() { return DosDefaultFileMode(); }

int SetFolderMode(const char* path, WORD mode) {
  char copy[PathBufferSize];
  LastDosError = 0;
  if (!CopyPath(copy, path)) return MapDosError();
  return Outcome(DosSetFolderMode(copy, mode & PermissionBits));
}

// Both strings must fit their buffers before the service runs, so a target that is too long fails
// without touching what lies at `path`. The target is copied as text and not checked for existence
// here.
int MakeLink(const char* target, const char* path) {
  char targetCopy[PathBufferSize], pathCopy[PathBufferSize];
  LastDosError = 0;
  if (!CopyPath(targetCopy, target) || !CopyPath(pathCopy, path)) return MapDosError();
  return Outcome(DosMakeLink(targetCopy, pathCopy));
}
