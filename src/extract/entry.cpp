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

// The complete file dated and given its mode (a worker did so already), then named.
void FinishOutputFile(bool decodedHere) {
  if (decodedHere) {
    SetFileDateTime(OutputFile, CurrentEntry.header.modDate, CurrentEntry.header.modTime);
    // Written readable by its owner alone: others may read it only once it is complete.
    SetFileMode(OutputFile, FileModeOf(CurrentEntry));
  }
  NameOutputFile();
}

// The entry's data as its worker decoded them, passed on in the steps of a run on one thread.
void TakeJobOutput(DecodeJob& job) {
  OutputFile = TakeJobFile(job);
  OutputTemporary[0] = 0;
  PassJobOutputOn(job);
  CheckEntryIntact(job.crc, job.codeMatches);
  FinishOutputFile(false);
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
  if (SkipBecauseInUse()) return;
  MakeFoldersFor(Path());
  if (!MayOverwritePath(Path())) return;
  CheckEntryPassword();
  DecodeEntryData();
}

void DecodeEntryData() {
  MakeAnsiPath();
  RefuseReadOnlyPath(Path());
  if (DecodeJob* job = CurrentEntryJob()) return TakeJobOutput(*job);
  OutputFile = CreateOutputFile();
  if (OutputFile == HFILE_ERROR) FailFileService(TextId::CannotCreate, CurrentEntry.EntryPathAnsi);
  StartEntryStreams(ProgramStreams, CurrentEntry, OutputFile);
  if (DecodedDataSize(CurrentEntry) != 0) {
    CheckEntryMethod();
    ShowEntryStatus();
    DecodeData(ProgramStreams, CurrentEntry);
  }
  RunProgress.filesDone++;
  bool codeMatches = FinishEntryData(ProgramStreams, CurrentEntry);
  CheckEntryIntact(~ProgramStreams.output.crc, codeMatches);
  FinishOutputFile(true);
}
