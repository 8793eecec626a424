#include "extract/walker.h"

#include <cstring>

#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/parameters.h"
#include "core/stub_state.h"
#include "extract/archive_reader.h"
#include "extract/entries_ahead.h"
#include "extract/entry.h"
#include "extract/links.h"
#include "extract/placing.h"
#include "extract/program_streams.h"
#include "extract/run_reports.h"
#include "extract/zip64.h"
#include "format/zip_format.h"
#include "platform/keyboard.h"
#include "platform/user.h"

namespace {
[[noreturn]] void ReportDamagedArchive() { ReportFatal(CatalogueText(TextId::ArchiveChanged)); }

// Where the walk stands, by the records' own sizes, in positions of 64 bits: every record
// starts behind the one before it and inside the archive, and no more local entries or central
// records come than the end record counts (65,535, the most it can count, without one to read).
struct WalkRecord {
  uint64_t next;  // where the next record starts
  RecordBoundRecord bound;
  uint64_t localsLeft, centralsLeft;
  RecordReaderRecord reader;
};
WalkRecord walk;

void StartWalk() {
  constexpr uint32_t MostEntries = 65535;
  uint64_t start = SfxParameters.ZipOffset, endRecord = EndRecordOffsetOfFile();
  uint64_t fileEnd = FileSeekLarge(ArchiveFile, 0, 2);
  if (fileEnd == FileSeekFailed) ReportFatal(CatalogueText(TextId::SeekError));
  if (!PrepareRecordReader(walk.reader)) ReportOutOfMemory();
  // What the program's thread decodes comes from the walk's buffer where it holds the data.
  ProgramStreams.input.records = &walk.reader;
  walk.next = start;
  walk.bound = {fileEnd, false};
  walk.localsLeft = walk.centralsLeft = MostEntries;
  if (!endRecord) return;
  EndOfArchiveRecord end;
  if (!ReadEndOfArchive(ArchiveFile, start, endRecord, &end)) ReportDamagedArchive();
  walk.bound = {endRecord, true};
  walk.localsLeft = walk.centralsLeft = end.entries;
}

// `count` bytes of the record at the walk's position, `at` bytes into it; fewer where the file
// ends (a read that fails is the read error).
int32_t RecordBytes(uint32_t at, uint32_t count, const uint8_t** bytes) {
  int32_t got = ReadRecordBytes(walk.reader, walk.next + at, count, bytes);
  if (got < 0) ReportReadError();
  return got;
}

const uint8_t* ExactRecordBytes(uint32_t at, uint32_t count) {
  const uint8_t* bytes;
  if (RecordBytes(at, count, &bytes) != static_cast<int32_t>(count)) ReportFileCutShort();
  return bytes;
}

// A record of `length` bytes from where the walk stands (the end record, where there is one,
// must lie behind all of it), one of those that `left` counts.
void PassRecord(uint64_t length, uint64_t& left) {
  if (left == 0 || (walk.bound.endRecord && length > walk.bound.end - walk.next)) ReportDamagedArchive();
  left--;
  walk.next += length;
}

// A record whose fixed part takes `length` bytes and nothing behind it: the ZIP64 locator, the
// spanning marker.
void PassFixedRecord(uint32_t length) {
  ExactRecordBytes(0, length);
  if (length > walk.bound.end - walk.next) ReportDamagedArchive();
  walk.next += length;
}

// A name longer than its buffer fits no path below the folder: the run ends, naming its start.
[[noreturn]] void RefuseLongName() {
  constexpr uint16_t Shown = 60;
  std::memcpy(CurrentEntry.EntryPath, ExactRecordBytes(LocalHeaderSize, Shown), Shown);
  CurrentEntry.EntryPath[Shown] = 0;
  MakeAnsiPath();
  std::strcat(CurrentEntry.EntryPathAnsi, "...");
  FailNaming(TextId::CannotCreate, CurrentEntry.EntryPathAnsi);
}

// The data of a small entry read with its header where the buffer does not hold them yet, so
// that its decoding reads nothing more. A read that fails here is left to the decoding.
void TakeSmallDataIn(const EntryPlan& plan) {
  uint64_t length = plan.dataOffset - plan.record + plan.compressedSize;
  const uint8_t* bytes;
  if (plan.compressedSize <= InputChunkSize && !HeldRecordBytes(walk.reader, plan.record, static_cast<uint32_t>(length)))
    ReadRecordBytes(walk.reader, plan.record, static_cast<uint32_t>(length), &bytes);
}

void ReadLocalEntry(void (*takeEntry)(), bool extracting) {
  const uint8_t* header = ExactRecordBytes(0, LocalHeaderSize);
  uint16_t nameLength = Read16(header + 26), extraLength = Read16(header + 28);
  if (nameLength >= EntryPathSize) RefuseLongName();
  const uint8_t* bytes = ExactRecordBytes(0, LocalHeaderSize + nameLength + extraLength);
  EntryPlan& plan = CurrentEntry;
  switch (ReadEntryPlan(bytes, walk.next, walk.bound, &plan)) {
    case PlanRead::Whole: break;
    case PlanRead::CutShort: ReportFileCutShort();
    case PlanRead::Damaged: ReportDamagedArchive();
  }
  std::strcpy(CurrentEntry.EntryPath, plan.name);
  PassRecord(plan.nextRecord - walk.next, walk.localsLeft);
  if (extracting) LookAheadForWorkers(plan, bytes);
  TakeSmallDataIn(plan);
  takeEntry();
}

// Of a central record only the lengths behind its fixed part are used; its name must be there.
void PassCentralRecord() {
  constexpr uint32_t FixedSize = CentralRecordSize;
  const uint8_t* fixed = ExactRecordBytes(0, FixedSize);
  uint16_t nameLength = Read16(fixed + 28), extraLength = Read16(fixed + 30), commentLength = Read16(fixed + 32);
  ExactRecordBytes(FixedSize, nameLength);
  PassRecord(uint64_t{FixedSize} + nameLength + extraLength + commentLength, walk.centralsLeft);
}

// The ZIP64 end record (its size behind the signature counts the bytes after that field) lies
// between the central directory and its locator.
void PassZip64End() {
  constexpr uint32_t SizeField = 4 + 8;
  uint64_t rest = Read64(ExactRecordBytes(4, 8));
  if (SizeField > walk.bound.end - walk.next || rest > walk.bound.end - walk.next - SizeField) ReportDamagedArchive();
  walk.next += SizeField + rest;
}

void Walk(void (*takeEntry)(), bool extracting) {
  for (;;) {
    if (walk.next > walk.bound.end) ReportDamagedArchive();
    const uint8_t* bytes;
    if (RecordBytes(0, 4, &bytes) < 4) ReportFileCutShort();
    switch (SignatureAt(bytes)) {
      case LocalHeaderSignature: ReadLocalEntry(takeEntry, extracting); break;
      case CentralRecordSignature: PassCentralRecord(); break;
      case EndRecordSignature: ExactRecordBytes(0, EndRecordSize); return;
      case SpanningMarkerSignature: PassFixedRecord(4); break;
      case Zip64EndSignature: PassZip64End(); break;
      case Zip64LocatorSignature: PassFixedRecord(Zip64LocatorSize); break;
      default: ReportFatal(CatalogueText(TextId::BadHeader));
    }
  }
}

int RunOverArchive(void (*takeEntry)(), bool extracting) {
  RunProgress.running = true;
  int code = Catch([&] {
    SetCursor(WaitCursor);
    StartWalk();
    if (extracting) {
      ConfineFilesToFolder(TargetFolder);
      PrepareEntries();
      StartEntriesAhead(walk.bound, ProgramStreams.input.ahead);
    }
    Walk(takeEntry, extracting);
    if (extracting) ApplyPendingAttributes();
  });
  // A run leaves the other threads nothing of its own, and no key behind.
  if (extracting) {
    ForgetPendingAttributes();
    ForgetEntriesAhead();
  }
  EndEntryStreams(ProgramStreams);
  if (code != 0) {
    SetCursor(WaitCursor);
    DiscardOutputFile();
  }
  SetCursor(ArrowCursor);
  RunProgress.running = false;
  return code;
}
}  // namespace

int WalkArchive(void (*takeEntry)()) { return RunOverArchive(takeEntry, false); }

int RunExtraction() { return RunOverArchive(ExtractEntry, true); }
