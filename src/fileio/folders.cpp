// Folders, existence tests, path forms and the long-name questions.
#include <cstring>

#include "fileio/dos_calls.h"
#include "fileio/files.h"

namespace {

// Clears LastFileError as well, because MakeFolder reads it afterwards to tell failures apart.
int FolderService(const char* path, bool make) {
  char buffer[PathBufferSize];
  LastFileError = 0;
  LastDosError = 0;
  if (!CopyPath(buffer, path)) return MapDosError();
  DosResult r = make ? LongOrClassic([&] { return DosLongMakeDir(buffer); }, [&] { return DosMakeDir(buffer); })
                     : LongOrClassic([&] { return DosLongChangeDir(buffer); }, [&] { return DosChangeDir(buffer); });
  if (r.carry) LastDosError = r.ax;
  return MapDosError();
}

// Where the service is skipped or fails, `result` stays empty and the path is copied unchanged, so
// callers get a usable path but no sign of failure.
char* PathForm(char* destination, const char* path, BYTE selector) {
  char result[PathBufferSize] = "";
  char source[PathBufferSize];
  if (!ShortNamesOnly() && CopyPath(source, path)) DosLongGetPathName(selector, source, result);
  const char* chosen = result[0] ? result : path;
  // memmove, since the destination may be `path` itself.
  std::memmove(destination, chosen, std::strlen(chosen) + 1);
  return destination;
}
}  // namespace

int MakeFolder(const char* path) {
  int result = FolderService(path, true);
  WORD answered;
  // FileErrorAccess covers several causes, so the extended error decides whether the name already
  // exists, which counts as success. It is asked only after such a failure, as it could otherwise
  // stem from an earlier one.
  bool exists = LastFileError == FileErrorAccess && DosGetExtendedError(&answered).ax == DosErrorFileExists;
  return result == 0 || exists ? 0 : -1;
}

int ChangeFolder(const char* path) { return FolderService(path, false); }

// Cuts a trailing backslash in the caller's own buffer and puts it back after the call, so `path`
// must be writable.
int EnterFolder(char* path) {
  size_t length = std::strlen(path);
  bool removed = length > 0 && path[length - 1] == '\\';
  if (removed) path[length - 1] = 0;
  // Masking with 0xDF makes the letter upper case: 'c' (0x63) becomes 'C' (0x43), drive 2 counted
  // from A as 0.
  DosSelectDisk(static_cast<BYTE>((path[0] & 0xDF) - 'A'));
  int result = ChangeFolder(path);
  if (removed) path[length - 1] = '\\';
  return result;
}

// Returns 0 when a file is found and -1 when not, so the result must not be used as a truth value.
int FileExists(const char* path) {
  char buffer[PathBufferSize];
  LastDosError = 0;
  if (!CopyPath(buffer, path)) return MapDosError();
  static BYTE findData[318];
  bool usedLong;
  // Ordinary, read-only, hidden, system and archived files; not folders.
  DosResult found = LongOrClassic([&] { return DosLongFindFirst(buffer, 0x27, 0, findData); },
                                  [&] {
                                    // The classic search writes its result to the current transfer
                                    // area; a private one keeps the caller's intact, and the
                                    // previous one is set again afterwards.
                                    static BYTE transferArea[43];
                                    void* previous;
                                    DosGetDta(&previous);
                                    DosSetDta(transferArea);
                                    DosResult r = DosFindFirst(buffer, 0);
                                    DosSetDta(previous);
                                    return r;
                                  },
                                  &usedLong);
  // A successful long-name search returns an open search handle in ax, which has to be closed; the
  // classic search has none.
  if (found.carry) LastDosError = found.ax;
  else if (usedLong) DosLongFindClose(found.ax);
  return MapDosError();
}

int FileAttributes(const char* path) {
  char buffer[PathBufferSize];
  LastDosError = 0;
  if (!CopyPath(buffer, path)) return MapDosError();
  DosResult r = LongOrClassic([&] { return DosLongGetAttributes(buffer); }, [&] { return DosGetAttributes(buffer); });
  if (r.carry) LastDosError = r.ax;
  return r.carry ? MapDosError() : r.ax;
}

char* ToShortPath(char* destination, const char* path) { return PathForm(destination, path, 1); }
char* ToLongPath(char* destination, const char* path) { return PathForm(destination, path, 2); }

// Asks about the volume of drive C only; a failed query counts as no.
bool LongNamesSupported() {
  char fileSystem[16];
  WORD flags = 0;
  DosResult r = DosLongVolumeInfo("C:\\", fileSystem, sizeof fileSystem, &flags);
  return !r.carry && (flags & VolumeLongNames);
}
