#include "extract/inspect.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/fatal.h"
#include "core/stub_state.h"
#include "extract/decode.h"
#include "extract/entry.h"
#include "extract/entry_plan.h"
#include "extract/placing.h"
#include "extract/program_streams.h"
#include "extract/run_reports.h"
#include "extract/walker.h"
#include "fileio/files.h"
#include "platform/display/transcript.h"
#include "platform/keyboard.h"
#include "platform/language.h"

namespace {
unsigned long entriesSeen;

// A name as it is safe to print: no control character reaches the terminal as such.
std::string ShownName() { return EscapeControls(AnsiToHost(CurrentEntry.EntryPathAnsi)); }

void ListEntry() {
  MakeAnsiPath();
  entriesSeen++;
  const LocalHeaderFields& h = CurrentEntry.header;
  std::printf("%10llu  %04u-%02u-%02u %02u:%02u  %s\n", static_cast<unsigned long long>(CurrentEntry.uncompressedSize), 1980u + (h.modDate >> 9),
              (h.modDate >> 5) & 15u, h.modDate & 31u, h.modTime >> 11, (h.modTime >> 5) & 63u, ShownName().c_str());
}

// The decoded bytes go to the null device: they are counted and checked, not kept.
void TestEntry() {
  MakeAnsiPath();
  entriesSeen++;
  CheckEntryPassword();
  OutputFile = FileOpen("/dev/null", OpenWriteOnly | OpenRaw, 0);
  if (OutputFile == HFILE_ERROR) FailNaming(TextId::CannotCreate, "/dev/null");
  StartEntryStreams(ProgramStreams, CurrentEntry, OutputFile);
  if (DecodedDataSize(CurrentEntry) != 0) {
    CheckEntryMethod();
    DecodeData(ProgramStreams, CurrentEntry);
  }
  bool codeMatches = FinishEntryData(ProgramStreams, CurrentEntry);
  FileClose(OutputFile);
  OutputFile = HFILE_ERROR;
  CheckEntryIntact(~ProgramStreams.output.crc, codeMatches);
}
}  // namespace

bool InspectArchive(InspectPurpose purpose) {
  entriesSeen = 0;
  TargetFolder[0] = 0;  // nothing is written, so nothing is confined to a folder
  // A heading for a person; a script that reads the listing gets the entries' lines alone.
  if (purpose == InspectPurpose::List && isatty(STDOUT_FILENO)) std::printf("%s\n", InterfaceTextOf(InterfaceText::ListHeading));
  bool completed = WalkArchive(purpose == InspectPurpose::List ? ListEntry : TestEntry) == 0;
  if (completed && purpose == InspectPurpose::Test && !ShellSwitches.quiet)
    std::printf("%s\n", AnsiToHost(CatalogueFormatted(TextId::TestPassed, entriesSeen)).c_str());
  return completed;
}
