#include "extract/inspect.h"

#include <cstdio>
#include <string>

#include "core/fatal.h"
#include "core/stub_state.h"
#include "extract/entry.h"
#include "extract/streams.h"
#include "extract/walker.h"
#include "fileio/files.h"
#include "platform/display/transcript.h"
#include "platform/keyboard.h"

RunPurpose CurrentRunPurpose = RunPurpose::Extract;

namespace {
unsigned long entriesSeen;

// A name as it is safe to print: no control character reaches the terminal as such.
std::string ShownName() { return EscapeControls(AnsiToHost(CurrentEntry.EntryPathAnsi)); }

void PrintListLine() {
  const LocalHeaderFields& h = CurrentEntry.header;
  std::printf("%10llu  %04u-%02u-%02u %02u:%02u  %s\n", static_cast<unsigned long long>(CurrentEntry.uncompressedSize), 1980u + (h.modDate >> 9),
              (h.modDate >> 5) & 15u, h.modDate & 31u, h.modTime >> 11, (h.modTime >> 5) & 63u, ShownName().c_str());
}

// The decoded bytes go to the null device: they are counted and checked, not kept.
void TestEntryData() {
  CheckEntryPassword();
  ResetStreams(CurrentEntry.compressedSize, CurrentEntry.encrypted);
  OutputStream.room = CurrentEntry.uncompressedSize;
  OutputFile = FileOpen("/dev/null", OpenWriteOnly | OpenRaw, 0);
  if (OutputFile == HFILE_ERROR) FailNaming(TextId::CannotCreate, "/dev/null");
  if (CurrentEntry.compressedSize != 0) {
    uint16_t method = CurrentEntry.header.method;
    if (method != MethodStored && method != MethodDeflated) FailNaming(TextId::UnsupportedMethod, CurrentEntry.EntryPathAnsi);
    if (method == MethodStored) CopyStoredData();
    else InflateData();
  }
  FlushLastOutput();
  FileClose(OutputFile);
  OutputFile = HFILE_ERROR;
  CheckEntryIntact(nullptr);
}
}  // namespace

bool InspectEntry() {
  MakeAnsiPath();
  entriesSeen++;
  if (CurrentRunPurpose == RunPurpose::List) {
    PrintListLine();
    return false;
  }
  TestEntryData();
  return true;
}

bool InspectArchive(RunPurpose purpose) {
  CurrentRunPurpose = purpose;
  entriesSeen = 0;
  TargetFolder[0] = 0;  // nothing is written, so nothing is confined to a folder
  bool completed = RunExtraction() == 0;
  CurrentRunPurpose = RunPurpose::Extract;
  if (completed && purpose == RunPurpose::Test && !ShellSwitches.quiet)
    std::printf("%s\n", AnsiToHost(CatalogueFormatted(TextId::TestPassed, entriesSeen)).c_str());
  return completed;
}
