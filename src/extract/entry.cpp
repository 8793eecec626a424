#include "extract/entry.h"

#include <cstring>

#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/stub_state.h"
#include "extract/decode.h"
#include "extract/entries_ahead.h"
#include "extract/entry_plan.h"
#include "extract/links.h"
#include "extract/paths.h"
#include "extract/placing.h"
#include "extract/program_streams.h"
#include "extract/run_hooks.h"
#include "extract/run_reports.h"
#include "fileio/files.h"
#include "platform/keyboard.h"
#include "platform/user.h"

namespace {
char* Path() { return CurrentEntry.EntryPath; }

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

// The checks of a file that stands at the entry's path: false where the entry is not written
// (the file in use, or to be kept).
bool MayReplaceFileThere(bool free) {
  if (!free && SkipBecauseInUse()) return false;
  return MayOverwritePath(Path(), free);
}

// The complete file dated and given its mode (where a worker decoded it alone, it did so
// already), then named. A file that took the entry's name since the path was found free is
// asked about as any file there; kept, the entry is not written.
void FinishOutputFile(bool datedHere) {
  if (datedHere) {
    SetFileDateTime(OutputFile, CurrentEntry.header.modDate, CurrentEntry.header.modTime);
    // A file made under a temporary name is readable by its owner alone until it is complete.
    if (!OutputModeGiven) SetFileMode(OutputFile, FileModeOf(CurrentEntry));
  }
  if (NameOutputFile()) return;
  if (!MayReplaceFileThere(false)) {
    RunProgress.filesDone--;
    return DiscardOutputFile();
  }
  RefuseReadOnlyPath(Path());
  NameOutputFile();
}

// The current entry decoded here into OutputFile; its status shown, and `shown` of its full
// buffers' passes made, already where the ranges of a split entry did not hold.
void DecodeIntoOutputFile(bool statusShown, uint32_t shown) {
  StartEntryStreams(ProgramStreams, CurrentEntry, OutputFile);
  ProgramStreams.output.passesShown = shown;
  if (DecodedDataSize(CurrentEntry) != 0) {
    CheckEntryMethod();
    if (!statusShown) ShowEntryStatus();
    DecodeData(ProgramStreams, CurrentEntry);
  }
  RunProgress.filesDone++;
  bool codeMatches = FinishEntryData(ProgramStreams, CurrentEntry);
  CheckEntryIntact(~ProgramStreams.output.crc, codeMatches);
  FinishOutputFile(true);
}

// The entry's data as its worker decoded them, passed on in the steps of a run on one thread;
// a split entry's file emptied and written here from its start where its ranges did not hold.
void TakeJobOutput(DecodeJob& job) {
  OutputFile = TakeJobFile(job);
  OutputTemporary[0] = 0;
  OutputModeGiven = false;
  uint32_t shown;
  if (!PassJobOutputOn(job, &shown)) {
    if (FileSeekLarge(OutputFile, 0, 0) != 0 || FileWriteLarge(OutputFile, nullptr, 0) != 0) ReportWriteError();
    // The keys of an encrypted one were the workers': this thread's stand behind its header now
    // (the password is the one they found right).
    if (CurrentEntry.encrypted) CheckEncryptionHeader(ProgramStreams, CurrentEntry, RunPassword());
    return DecodeIntoOutputFile(true, shown);
  }
  CheckEntryIntact(job.crc, job.codeMatches);
  FinishOutputFile(job.split != nullptr);
}
}  // namespace

void CheckEntryPassword() {
  if (!CurrentEntry.encrypted) return;
  const char* password = RunPassword();
  DecodeJob* job = CurrentEntryJob();
  bool matches = job ? JobPasswordMatches(*job) : password && CheckEncryptionHeader(ProgramStreams, CurrentEntry, password);
  if (!matches) ReportFatal(CatalogueText(password ? TextId::WrongPassword : TextId::NoPassword));
}

void CheckEntryMethod() {
  if (!MethodSupported(CurrentEntry)) FailNaming(TextId::UnsupportedMethod, CurrentEntry.EntryPathAnsi);
}

void CheckEntryIntact(uint32_t crc, bool codeMatches) {
  if (!EntryIntact(CurrentEntry, crc, codeMatches)) ReportDamagedEntry(crc);
}

void ExtractEntry() {
  bool folderEntry = IsFolderPlan(CurrentEntry);
  if (!LongNamesSupported()) ApplyShortNameRules();
  char name[EntryPathSize];
  std::strcpy(name, Path());
  if (!ComposePath(TargetFolder, name, Path(), EntryPathSize)) RefuseLongPath(name);
  if (HasDotDotComponent(name) || RefusedAsSystemName(name) || RefusedAsThroughLink()) return;
  // A folder entry makes its folder, empty ones too, as every ZIP tool does.
  if (folderEntry) {
    MakeFoldersFor(Path());
    return RememberFolderAttributes();
  }
  if (IsLinkEntry()) return TakeLinkEntry(name);
  // A file in a folder the run made is there only where the run named it.
  CurrentEntry.folderThere = MakeFoldersFor(Path());
  if (!MayReplaceFileThere(PathFreeInRun(Path()))) return;
  CheckEntryPassword();
  DecodeEntryData();
}

void DecodeEntryData() {
  MakeAnsiPath();
  RefuseReadOnlyPath(Path());
  if (DecodeJob* job = CurrentEntryJob()) return TakeJobOutput(*job);
  OutputFile = CreateOutputFile();
  if (OutputFile == HFILE_ERROR) FailFileService(TextId::CannotCreate, CurrentEntry.EntryPathAnsi);
  DecodeIntoOutputFile(false, 0);
}
