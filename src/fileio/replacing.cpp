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

namespace {
// The folder of `name` with its separator ("./" for none) into `folder`; its length in `name`,
// or -1 where a temporary's path beside it would not fit.
int FolderOf(const char* name, char* folder) {
  const char* slash = std::strrchr(name, '/');
  const char* backslash = std::strrchr(name, '\\');
  // The later separator wins: a/b\c.txt has its slash at 1 and its backslash at 3, so the length
  // is 4 and the folder a/b\.
  if (backslash > slash) slash = backslash;
  size_t length = slash ? slash - name + 1 : 0;
  // Leaves room for the 12 characters of the temporary's name and the closing zero: a folder of
  // 259 characters makes 271 and passes, one of 260 is refused.
  if (length + TemporaryNameLength >= TemporaryPathSize) {
    LastDosError = 3;
    return -1;
  }
  // This stays where the name has no separator; the length returned is still 0, so the caller's
  // path gets no ./ in front.
  std::strcpy(folder, "./");
  if (length) {
    std::memcpy(folder, name, length);
    folder[length] = 0;
  }
  return static_cast<int>(length);
}

// The temporary's path beside `name`, from the folder the service appended its name to.
void TemporaryBeside(const char* name, int folderLength, const char* made, char* temporary) {
  // Keeps the folder as `name` spells it and takes just the last 12 characters of `made`: for
  // a.txt, ./~abc1234.tmp gives ~abc1234.tmp. The service must therefore append exactly that many.
  std::memcpy(temporary, name, folderLength);
  std::strcpy(temporary + folderLength, made + std::strlen(made) - TemporaryNameLength);
}
}  // namespace

HFILE FileCreateTemporary(const char* name, char* temporary) {
  LastDosError = 0;
  // Emptied before the first check, so that a failure further down leaves an empty path.
  temporary[0] = 0;
  char made[TemporaryPathSize];
  int folderLength = FolderOf(name, made);
  if (folderLength < 0) return MapDosError();
  DosResult created = DosCreateTemp(made, 0);
  if (created.carry) return Outcome(created);
  TemporaryBeside(name, folderLength, made, temporary);
  return created.ax;
}

bool UnnamedFilesNamed() { return DosUnnamedFilesNamed(); }

// The service `call` on the folder that `name` lies in.
template <class Call>
static HFILE OnFolderOf(const char* name, Call call) {
  LastDosError = 0;
  char folder[TemporaryPathSize];
  if (FolderOf(name, folder) < 0) return MapDosError();
  DosResult done = call(folder);
  return done.carry ? Outcome(done) : done.ax;
}

// *modeGiven is cleared first because a folder refused for its length returns before the service
// could set it.
HFILE FileCreateUnnamed(const char* name, WORD mode, bool* modeGiven) {
  *modeGiven = false;
  return OnFolderOf(name, [&](const char* folder) { return DosCreateUnnamed(folder, mode, modeGiven); });
}

HFILE FileOpenFolder(const char* name, bool* keepsModes) {
  *keepsModes = false;
  return OnFolderOf(name, [&](const char* folder) { return DosOpenFolder(folder, keepsModes); });
}

HFILE FileCreateUnnamedIn(HFILE folder, WORD mode, bool* modeGiven) {
  DosResult created = DosCreateUnnamedIn(static_cast<WORD>(folder), mode, modeGiven);
  return created.carry ? Outcome(created) : created.ax;
}

int FileNameUnnamedAs(HFILE file, const char* name) {
  char copy[PathBufferSize];
  LastDosError = 0;
  if (!CopyPath(copy, name)) return MapDosError();
  return Outcome(DosNameUnnamedAs(static_cast<WORD>(file), copy));
}

int FileNameUnnamed(HFILE file, const char* name, char* temporary) {
  LastDosError = 0;
  temporary[0] = 0;
  char made[TemporaryPathSize];
  int folderLength = FolderOf(name, made);
  if (folderLength < 0) return MapDosError();
  DosResult named = DosNameUnnamed(static_cast<WORD>(file), made);
  if (named.carry) return Outcome(named);
  TemporaryBeside(name, folderLength, made, temporary);
  return 0;
}

int FileRename(const char* from, const char* to) {
  // The source may be a temporary's path of up to 271 characters, while the destination is held to
  // 259.
  char source[TemporaryPathSize], destination[PathBufferSize];
  LastDosError = 0;
  if (!CopyPath(source, from, sizeof source) || !CopyPath(destination, to)) return MapDosError();
  return Outcome(DosRename(source, destination));
}

int FileDelete(const char* name) {
  // Sized for a temporary's path, so that an incomplete file beside a long name can still be
  // deleted.
  char copy[TemporaryPathSize];
  LastDosError = 0;
  if (!CopyPath(copy, name, sizeof copy)) return MapDosError();
  return Outcome(DosDelete(copy));
}
