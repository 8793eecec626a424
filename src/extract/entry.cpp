#include "extract/entry.h"

#include <cstring>

#include "codecs/crc32.h"
#include "codecs/inflate.h"
#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/stub_state.h"
#include "extract/encrypted_input.h"
#include "extract/entries_ahead.h"
#include "extract/inspect.h"
#include "extract/links.h"
#include "extract/paths.h"
#include "extract/run_hooks.h"
#include "extract/streams.h"
#include "extract/walker.h"
#include "extract/workers.h"
#include "fileio/files.h"
#include "platform/keyboard.h"
#include "platform/user.h"

namespace {
constexpr char Separator = '/';

char* Path() { return CurrentEntry.EntryPath; }

void SkipData() { FileSkip(ArchiveFile, CurrentEntry.compressedSize); }

bool IsDirectoryEntry() {
  size_t length = std::strlen(Path());
  return length > 0 && IsSeparator(Path()[length - 1]);
}

// Bytes that a system without long names does not take in a file name become "_".
bool KeptInShortNames(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80) return true;
  return std::strchr("!#$%&'()-.:@\\^_`{}~", c) != nullptr && c != 0;
}

void ApplyShortNameRules() {
  char ansi[EntryPathSize];
  OemToAnsi(Path(), ansi);
  for (char* c = ansi; *c; c++) {
    if (*c == '/') *c = '\\';
    else if (!KeptInShortNames(static_cast<unsigned char>(*c))) *c = '_';
  }
  AnsiToOem(ansi, Path());
}
}  // namespace

void MakeAnsiPath() { OemToAnsi(Path(), CurrentEntry.EntryPathAnsi); }

void FailNaming(TextId text, const char* argument) {
  wsprintfBounded(MessageBuffer, MessageBufferSize, CatalogueText(text), argument);
  ReportFatal(MessageBuffer);
}

void FailFileService(TextId text, const char* argument) {
  wsprintfBounded(MessageBuffer, MessageBufferSize, CatalogueText(text), argument);
  AppendFileErrorReason(MessageBuffer, MessageBufferSize);
  ReportFatal(MessageBuffer);
}

namespace {
[[noreturn]] void RefuseLongPath(const char* name) {
  char shown[80];
  OemToAnsi(name, CurrentEntry.EntryPathAnsi);
  wsprintfBounded(shown, sizeof shown, "%s/%s", TargetFolder, CurrentEntry.EntryPathAnsi);
  std::strcpy(shown + sizeof shown - 4, "...");
  FailNaming(TextId::CannotCreate, shown);
}

// True when the system runs the file (the stub itself, or a module it has mapped): OK skips
// the entry, Cancel ends the run.
bool SkipBecauseInUse() {
  HINSTANCE module = GetModuleHandle(Path());
  if (!module) return false;
  char loaded[EntryPathSize];
  GetModuleFileName(module, loaded, sizeof loaded);
  if (lstrcmpi(loaded, Path()) != 0) return false;
  wsprintfBounded(MessageBuffer, MessageBufferSize, CatalogueText(TextId::InUse), Path());
  if (MessageBox(MainDialog, MessageBuffer, MessageBoxCaption, MB_OKCANCEL) == IDCANCEL) AbortRun(AbortCancelled);
  return true;
}

// The folder of the last entry, made or found in this run with all its parents: most entries
// lie in the folder of the one before.
char folderMade[EntryPathSize];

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
}  // namespace

void MakeMissingFolders() { MakeFoldersFor(Path()); }

void MakeFoldersFor(const char* path) {
  char copy[EntryPathSize];
  std::strcpy(copy, path);
  char* start = IsSeparator(copy[0]) ? copy + 1 : copy;
  char* last = LastSeparator(copy);
  if (!last) return;
  for (char* c = start; c <= last; c++) {
    if (!IsSeparator(*c) || MadeInThisRun(copy, c - copy)) continue;
    *c = 0;
    if (FileExists(copy) != 0) MakeFolderOf(copy);
    *c = Separator;
  }
  *last = 0;
  std::strcpy(folderMade, copy);
}

namespace {
// The overwrite decision found a file at the current entry's path, or did not look.
bool fileMayBeThere;
}  // namespace

bool MayOverwrite() { return MayOverwritePath(Path()); }

bool MayOverwritePath(const char* path) {
  fileMayBeThere = OverwriteWithoutPrompt || FileExists(path) == 0;
  if (OverwriteWithoutPrompt || !fileMayBeThere) return true;
  if (RunProgress.meterVisible) MoveMeterToProgress();
  char ansi[EntryPathSize];
  OemToAnsi(path, ansi);
  wsprintfBounded(MessageBuffer, MessageBufferSize, CatalogueText(TextId::Overwrite), ansi);
  int answer = MessageBox(MainDialog, MessageBuffer, MessageBoxCaption, MB_YESNOCANCEL);
  if (answer == IDCANCEL) AbortRun(AbortCancelled);
  return answer == IDYES;
}

void CopyStoredData() {
  while (InputStream.unread > 0 || RefillInput() > 0) {
    uint32_t piece = OutputBufferSize - OutputStream.collected;
    if (piece > InputStream.unread) piece = InputStream.unread;
    std::memcpy(OutputStream.writePos, InputStream.readPos, piece);
    OutputStream.writePos += piece;
    OutputStream.collected += piece;
    InputStream.readPos += piece;
    InputStream.unread -= piece;
    if (OutputStream.collected == OutputBufferSize) FlushOutput();
  }
}

void InflateData() {
  Inflate();
  // A stream that ends before the entry's data does leaves the rest unread: skip it, so that
  // the walker stays on the next record. An AES entry's rest is read through, as its
  // authentication code covers every byte.
  if (CurrentEntry.aesStrength) {
    while (RefillInput() > 0) InputStream.unread = 0;
  } else if (InputStream.remaining) {
    FileSkip(ArchiveFile, InputStream.remaining);
  }
  InputStream.remaining = 0;
}

void CheckEntryPassword() {
  if (!CurrentEntry.encrypted) return;
  DecodeJob* job = CurrentEntryJob();
  if (job ? !JobPasswordMatches(*job) : !CheckEncryptionHeader(EncryptedInput))
    ReportFatal(CatalogueText(RunPassword() ? TextId::WrongPassword : TextId::NoPassword));
}

// An AES entry's authentication code covers all of its data, and comes first; AE-2 keeps no
// CRC-32 of the plain data.
void CheckEntryIntact(const DecodeJob* job) {
  bool codeMatches = !CurrentEntry.aesStrength || (job ? job->codeMatches : AuthenticationCodeMatches(EncryptedInput));
  if (!codeMatches) ReportDamagedEntry();
  bool keepsCrc = !CurrentEntry.aesStrength || CurrentEntry.aesKeepsCrc;
  if (keepsCrc && ~CrcValue != CurrentEntry.header.crc) ReportDamagedEntry();
}

void PrepareEntries() {
  folderMade[0] = 0;
  ForgetMappedFiles();
}

void ExtractEntry() {
  if (CurrentRunPurpose != RunPurpose::Extract) {
    if (!InspectEntry()) SkipData();
    return;
  }
  bool folderEntry = IsDirectoryEntry();
  if (!LongNamesSupported()) ApplyShortNameRules();
  char name[EntryPathSize];
  std::strcpy(name, Path());
  if (!ComposePath(TargetFolder, name, Path(), EntryPathSize)) RefuseLongPath(name);
  if (HasDotDotComponent(name)) return SkipData();
  if (RefusedAsThroughLink()) return SkipData();
  // A folder entry makes its folder, empty ones too, as every ZIP tool does; data behind it
  // is skipped, so that the walk stays on the records.
  if (folderEntry) {
    MakeMissingFolders();
    RememberFolderAttributes();
    return SkipData();
  }
  if (IsLinkEntry()) {
    TakeLinkEntry(name);
    return SkipData();
  }
  if (SkipBecauseInUse()) return SkipData();
  MakeMissingFolders();
  if (!MayOverwrite()) return SkipData();
  CheckEntryPassword();
  DecodeEntryData();
}

void CheckEntryMethod() {
  uint16_t method = CurrentEntry.header.method;
  if (method != MethodStored && method != MethodDeflated) FailNaming(TextId::UnsupportedMethod, CurrentEntry.EntryPathAnsi);
}

namespace {
// A file service that found the disk full (or no inode left) is tried once more after the
// jobs ahead of the walk are let go: their files hold room that a run on one thread would not.
template <class Service>
auto WithRoomMade(Service service) {
  auto result = service();
  if (result == -1 && LastFailureWasDiskFull() && LetGoEntriesAhead()) result = service();
  return result;
}

// The entry's file has no name until it is complete and checked, so that a run that ends
// before, killed or not, leaves nothing of it; a named temporary only where the system has no
// such files.
HFILE CreateOutputFile() {
  OutputTemporary[0] = 0;
  if (UnnamedFilesNamed()) {
    HFILE file = WithRoomMade([] { return FileCreateUnnamed(Path()); });
    if (file != HFILE_ERROR) return file;
  }
  return WithRoomMade([] { return FileCreateTemporary(Path(), OutputTemporary); });
}

void CloseOutputFile() {
  FileClose(OutputFile);
  OutputFile = HFILE_ERROR;
}

// An unnamed file takes its own name at once where no file has it, else a temporary's, which
// then replaces the file there.
void NameOutputFile() {
  if (!OutputTemporary[0]) {
    if (!fileMayBeThere && WithRoomMade([] { return FileNameUnnamedAs(OutputFile, Path()); }) == 0) return CloseOutputFile();
    if (WithRoomMade([] { return FileNameUnnamed(OutputFile, Path(), OutputTemporary); }) != 0)
      FailFileService(TextId::CannotCreate, CurrentEntry.EntryPathAnsi);
  }
  CloseOutputFile();
  if (WithRoomMade([] { return FileRename(OutputTemporary, Path()); }) != 0) FailFileService(TextId::CannotCreate, CurrentEntry.EntryPathAnsi);
  OutputTemporary[0] = 0;
}
}  // namespace

void DecodeEntryData() {
  if (DecodeJob* job = CurrentEntryJob()) {
    PassJobOutputOn(*job);
    CheckEntryIntact(job);
    return FinishOutputFile(job);
  }
  ResetStreams(CurrentEntry.compressedSize, CurrentEntry.encrypted);
  OutputStream.room = CurrentEntry.uncompressedSize;
  MakeAnsiPath();
  RefuseReadOnlyFile();
  OutputFile = CreateOutputFile();
  if (OutputFile == HFILE_ERROR) FailFileService(TextId::CannotCreate, CurrentEntry.EntryPathAnsi);
  if (CurrentEntry.compressedSize != 0) {
    CheckEntryMethod();
    ShowEntryStatus();
    if (CurrentEntry.header.method == MethodStored) CopyStoredData();
    else InflateData();
  }
  RunProgress.filesDone++;
  FlushLastOutput();
  CheckEntryIntact(nullptr);
  FinishOutputFile(nullptr);
}

WORD OutputFileMode(const CurrentEntryRecord& e) { return e.hasUnixMode && UnixAttributesSupported() ? e.unixMode : DefaultFileMode(); }

void FinishOutputFile(const DecodeJob* job) {
  // A worker dated its file and gave it its mode already.
  if (!job) {
    SetFileDateTime(OutputFile, CurrentEntry.header.modDate, CurrentEntry.header.modTime);
    // Written readable by its owner alone: others may read it only once it is complete.
    SetFileMode(OutputFile, OutputFileMode(CurrentEntry));
  }
  NameOutputFile();
}

void RefuseReadOnlyFile() { RefuseReadOnlyPath(Path()); }

void RefuseReadOnlyPath(const char* path) {
  int attributes = fileMayBeThere ? FileAttributes(path) : -1;
  if (attributes == -1 || !(attributes & FileReadOnly)) return;
  char ansi[EntryPathSize];
  OemToAnsi(path, ansi);
  FailNaming(TextId::CannotCreate, ansi);
}

void ReportDamagedEntry() {
  if (WorkerJob) FailWorkerJob(JobFailure::Damaged);
  if (CurrentEntry.aesStrength) FailNaming(TextId::AesDamaged, CurrentEntry.EntryPathAnsi);
  wsprintfBounded(MessageBuffer, MessageBufferSize, CatalogueText(TextId::BadCrc), CurrentEntry.EntryPathAnsi,
                  static_cast<unsigned long>(~CrcValue), static_cast<unsigned long>(CurrentEntry.header.crc));
  ReportFatal(MessageBuffer);
}
