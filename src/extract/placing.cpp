#include "extract/placing.h"

#include <cstring>

#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/stub_state.h"
#include "extract/entries_ahead.h"
#include "extract/entry_plan.h"
#include "extract/paths.h"
#include "extract/run_hooks.h"
#include "extract/run_reports.h"
#include "platform/keyboard.h"
#include "platform/user.h"

HFILE OutputFile = HFILE_ERROR;
char OutputTemporary[TemporaryPathSize];
bool OutputModeGiven;

namespace {
constexpr char Separator = '/';

// The folder of the last entry, made or found in this run with all its parents: most entries
// lie in the folder of the one before. And every folder this run made, for the end of the run.
char folderMade[EntryPathSize];
PathTable foldersMade;
// Every path the run named a file at: in a folder the run made, no other file stands.
PathHashSet pathsNamed;

void NoteFolderMade(const char* path) {
  NormalPath folder = NormalPathOf(path);
  if (!FindPath(foldersMade, folder.text, folder.length)) AddPath(foldersMade, folder.text, folder.length, nullptr);
}

// Making a folder that is there already succeeds too, with the answer "access denied".
void MakeFolderOf(const char* prefix) {
  if (MakeFolder(prefix) != 0) {
    char ansi[EntryPathSize];
    OemToAnsi(prefix, ansi);
    FailFileService(TextId::CannotMakeFolder, ansi);
  }
  if (LastFileError == FileErrorNone) NoteFolderMade(prefix);
}

// True when copy[0..end) is folderMade or one of its parents.
bool MadeInThisRun(const char* copy, size_t end) {
  return std::strncmp(copy, folderMade, end) == 0 && (folderMade[end] == 0 || IsSeparator(folderMade[end]));
}

// The overwrite decision found a file at the current entry's path, or did not look.
bool fileMayBeThere;

// A file service that found the disk full (or no inode left) is tried once more after the
// jobs ahead of the walk are let go: their files hold room that a run on one thread would not.
template <class Service>
auto WithRoomMade(Service service) {
  auto result = service();
  if (result == -1 && LastFailureWasDiskFull() && LetGoEntriesAhead()) result = service();
  return result;
}

void CloseOutputFile() {
  FileClose(OutputFile);
  OutputFile = HFILE_ERROR;
}
}  // namespace

void PrepareEntries() {
  folderMade[0] = 0;
  ForgetMappedFiles();
}

void ForgetFoldersMade() {
  ForgetPaths(foldersMade);
  ForgetPathHashes(pathsNamed);
}

bool PathFreeInRun(const char* path) {
  NormalPath normal = NormalPathOf(path);
  const char* separator = std::strrchr(normal.text, Separator);
  if (!separator || separator == normal.text || MayHoldPath(pathsNamed, normal.text, normal.length)) return false;
  return FindPath(foldersMade, normal.text, static_cast<size_t>(separator - normal.text)) != nullptr;
}

PathRecord* FolderMadeInRun(const char* path) {
  NormalPath folder = NormalPathOf(path);
  return FindPath(foldersMade, folder.text, folder.length);
}

bool MakeFoldersFor(const char* path) {
  char copy[EntryPathSize];
  std::strcpy(copy, path);
  char* start = IsSeparator(copy[0]) ? copy + 1 : copy;
  char* last = LastSeparator(copy);
  if (!last) return true;
  bool folders = true;
  for (char* c = start; c <= last; c++) {
    if (!IsSeparator(*c) || MadeInThisRun(copy, c - copy)) continue;
    *c = 0;
    if (FileExists(copy) != 0) MakeFolderOf(copy);
    else folders = false;
    *c = Separator;
  }
  *last = 0;
  std::strcpy(folderMade, folders ? copy : "");
  return folders;
}

bool MayOverwritePath(const char* path, bool free) {
  fileMayBeThere = !free && (OverwriteWithoutPrompt || FileExists(path) == 0);
  if (OverwriteWithoutPrompt || !fileMayBeThere) return true;
  if (KeepExistingFiles) return false;
  if (RunProgress.meterVisible) MoveMeterToProgress();
  char ansi[EntryPathSize];
  OemToAnsi(path, ansi);
  wsprintfBounded(MessageBuffer, MessageBufferSize, CatalogueText(TextId::Overwrite), ansi);
  int answer = MessageBox(MainDialog, MessageBuffer, MessageBoxCaption, MB_YESNOCANCEL);
  if (answer == IDCANCEL) AbortRun(AbortCancelled);
  return answer == IDYES;
}

void RefuseReadOnlyPath(const char* path) {
  int attributes = fileMayBeThere ? FileAttributes(path) : -1;
  if (attributes == -1 || !(attributes & FileReadOnly)) return;
  char ansi[EntryPathSize];
  OemToAnsi(path, ansi);
  FailNaming(TextId::CannotCreate, ansi);
}

HFILE CreateOutputFile() {
  OutputTemporary[0] = 0;
  OutputModeGiven = false;
  if (UnnamedFilesNamed()) {
    HFILE file = WithRoomMade([] { return FileCreateUnnamed(CurrentEntry.EntryPath, FileModeOf(CurrentEntry), &OutputModeGiven); });
    if (file != HFILE_ERROR) return file;
  }
  return WithRoomMade([] { return FileCreateTemporary(CurrentEntry.EntryPath, OutputTemporary); });
}

bool NameOutputFile() {
  const char* path = CurrentEntry.EntryPath;
  NormalPath named = NormalPathOf(path);
  if (!OutputTemporary[0]) {
    if (!fileMayBeThere) {
      if (WithRoomMade([&] { return FileNameUnnamedAs(OutputFile, path); }) == 0) {
        AddPathHash(pathsNamed, named.text, named.length);
        CloseOutputFile();
        return true;
      }
      if (LastFailureWasNameTaken() && FileExists(path) == 0) return false;
    }
    if (WithRoomMade([&] { return FileNameUnnamed(OutputFile, path, OutputTemporary); }) != 0)
      FailFileService(TextId::CannotCreate, CurrentEntry.EntryPathAnsi);
  }
  CloseOutputFile();
  if (WithRoomMade([&] { return FileRename(OutputTemporary, path); }) != 0) FailFileService(TextId::CannotCreate, CurrentEntry.EntryPathAnsi);
  OutputTemporary[0] = 0;
  AddPathHash(pathsNamed, named.text, named.length);
  return true;
}

void DiscardOutputFile() {
  if (OutputFile != HFILE_ERROR) FileClose(OutputFile);
  OutputFile = HFILE_ERROR;
  if (OutputTemporary[0]) FileDelete(OutputTemporary);
  OutputTemporary[0] = 0;
}
