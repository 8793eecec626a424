#include "extract/walker.h"

#include <cstring>

#include "codecs/crc32.h"
#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/parameters.h"
#include "core/stub_state.h"
#include "extract/encrypted_input.h"
#include "extract/entries_ahead.h"
#include "extract/entry.h"
#include "extract/inspect.h"
#include "extract/links.h"
#include "extract/run_hooks.h"
#include "extract/streams.h"
#include "extract/workers.h"
#include "extract/zip64.h"
#include "fileio/files.h"
#include "format/zip_format.h"
#include "platform/keyboard.h"
#include "platform/user.h"

CurrentEntryRecord CurrentEntry;

namespace {
void ReadExactly(void* buffer, uint16_t count) {
  if (FileRead(ArchiveFile, buffer, count) != count) ReportReadError();
}

[[noreturn]] void ReportDamagedArchive();

// A skip over bytes the records' sizes account for: one that fails is damage.
void Skip(uint64_t bytes) {
  if (bytes && FileSkip(ArchiveFile, bytes) == FileSeekFailed) ReportDamagedArchive();
}

uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

[[noreturn]] void ReportDamagedArchive() { ReportFatal(CatalogueText(TextId::ArchiveChanged)); }

// Where the walk stands, by the records' own sizes, in positions of 64 bits: every record
// starts behind the one before it and inside the archive, and no more local entries or central
// records come than the end record counts (65,535, the most it can count, without one to read).
struct WalkBoundsRecord {
  uint64_t next;     // where the next record starts
  uint64_t end;      // where the end record starts, or the file ends
  bool endRecord;    // `end` is the end record's: every record lies wholly in front of it
  uint64_t localsLeft, centralsLeft;
};
WalkBoundsRecord bounds;

void StartWalk() {
  constexpr uint32_t MostEntries = 65535;
  uint64_t start = SfxParameters.ZipOffset, endRecord = EndRecordOffsetOfFile();
  uint64_t fileEnd = FileSeekLarge(ArchiveFile, 0, 2);
  if (fileEnd == FileSeekFailed || FileSeekLarge(ArchiveFile, start, 0) != start) ReportFatal(CatalogueText(TextId::SeekError));
  bounds = {start, fileEnd, false, MostEntries, MostEntries};
  if (!endRecord) return;
  EndOfArchiveRecord end;
  if (!ReadEndOfArchive(ArchiveFile, start, endRecord, &end)) ReportDamagedArchive();
  bounds = {start, endRecord, true, end.entries, end.entries};
}

// A local entry or central record of `length` bytes from where the walk stands.
void PassRecord(uint64_t length, uint64_t& left) {
  if (left == 0 || (bounds.endRecord && length > bounds.end - bounds.next)) ReportDamagedArchive();
  left--;
  bounds.next += length;
}

// A name longer than its buffer fits no path below the folder: the run ends, naming its start.
[[noreturn]] void RefuseLongName() {
  constexpr uint16_t Shown = 60;
  ReadExactly(CurrentEntry.EntryPath, Shown);
  CurrentEntry.EntryPath[Shown] = 0;
  OemToAnsi(CurrentEntry.EntryPath, CurrentEntry.EntryPathAnsi);
  std::strcat(CurrentEntry.EntryPathAnsi, "...");
  wsprintfBounded(MessageBuffer, MessageBufferSize, CatalogueText(TextId::CannotCreate), CurrentEntry.EntryPathAnsi);
  ReportFatal(MessageBuffer);
}

// The Unix block among the extra field's first bytes: CRC-32 of the rest, the mode, the
// target's length, user and group, the target.
void TakeUnixBlock(CurrentEntryRecord& e, const uint8_t* field, uint16_t length) {
  e.hasUnixMode = false;
  e.linkTarget[0] = 0;
  uint16_t size;
  const uint8_t* block = FindExtraBlock(field, length, UnixExtraTag, UnixBlockFixedSize, &size);
  if (!block) return;
  uint32_t crc = ~CrcUpdate(0xFFFFFFFFu, block + 4, size - 4u);
  if (crc != (Word(block) | static_cast<uint32_t>(Word(block + 2)) << 16)) return;
  // A target longer than any path below the folder: the block is not taken.
  uint16_t targetLength = static_cast<uint16_t>(size - UnixBlockFixedSize);
  if (targetLength >= sizeof e.linkTarget) return;
  e.hasUnixMode = true;
  e.unixMode = Word(block + 4);
  std::memcpy(e.linkTarget, block + UnixBlockFixedSize, targetLength);
  e.linkTarget[targetLength] = 0;
}

// An AES entry's block, where it is one that can be read: the vendor's, of a known version and
// strength, flag bit 0 set, room for salt, verifier and authentication code, and sizes that
// need no ZIP64 fields.
bool ReadAesBlock(const uint8_t* field, uint16_t length, const LocalHeaderFields& header, AesExtraRecord* aes) {
  uint16_t size;
  const uint8_t* block = FindExtraBlock(field, length, AesExtraTag, AesExtraSize, &size);
  if (!block || !ReadAesExtra(block, size, *aes)) return false;
  bool known = aes->vendorId == AesVendorId && (aes->vendorVersion == AesVendorAe1 || aes->vendorVersion == AesVendorAe2) &&
               AesKeySize(aes->strength) != 0;
  bool sized = header.compressedSize != UINT32_MAX && header.uncompressedSize != UINT32_MAX;
  return known && sized && (header.flags & FlagEncrypted) && header.compressedSize >= AesOverhead(aes->strength);
}

// An AES entry is damage unless its block can be read; its method becomes the real one.
bool TakeAesBlock(CurrentEntryRecord& e, const uint8_t* field, uint16_t length) {
  e.aesStrength = 0;
  e.aesKeepsCrc = false;
  if (e.header.method != MethodAes) return true;
  AesExtraRecord aes;
  if (!ReadAesBlock(field, length, e.header, &aes)) return false;
  e.aesStrength = aes.strength;
  e.aesKeepsCrc = aes.vendorVersion == AesVendorAe1;
  e.header.method = aes.method;
  return true;
}

// How a local entry's record fits in front of the bound it must stay under.
enum class RecordFit { Inside, PastEndRecord, PastFileEnd };

// Where the record after the entry at `offset` begins: each size is checked against the room
// left before the bound, so that no sum can wrap round to an earlier position.
RecordFit FitOfEntry(uint64_t offset, const LocalHeaderFields& h, const LocalSizesRecord& sizes, uint64_t* next) {
  uint64_t descriptor = !(h.flags & FlagDescriptor) ? 0 : sizes.zip64 ? Zip64DescriptorSize : DescriptorSize;
  uint64_t fixed = uint64_t{LocalHeaderSize} + h.nameLength + h.extraLength;
  bool inside = offset <= bounds.end && fixed <= bounds.end - offset && sizes.compressed <= bounds.end - offset - fixed &&
                descriptor <= bounds.end - offset - fixed - sizes.compressed;
  if (!inside) return bounds.endRecord ? RecordFit::PastEndRecord : RecordFit::PastFileEnd;
  *next = offset + fixed + sizes.compressed + descriptor;
  return RecordFit::Inside;
}

// The entry's name and what its extra field tells, for the record at `offset`; false where the
// extra field is damage. A record that does not fit before the bound is damage too, or, where
// the bound is the file's end (no end record to check against), a file cut short.
bool TakeNameAndExtraField(CurrentEntryRecord& e, uint64_t offset, const uint8_t* bytes, RecordFit* fit) {
  const LocalHeaderFields& h = e.header;
  std::memcpy(e.EntryPath, bytes, h.nameLength);
  e.EntryPath[h.nameLength] = 0;
  e.encrypted = h.flags & FlagEncrypted;
  e.hasDescriptor = h.flags & FlagDescriptor;
  const uint8_t* extra = bytes + h.nameLength;
  TakeUnixBlock(e, extra, h.extraLength);
  LocalSizesRecord sizes;
  if (!TakeAesBlock(e, extra, h.extraLength) || !ReadLocalSizes(h, extra, h.extraLength, &sizes)) return false;
  e.compressedSize = sizes.compressed;
  e.uncompressedSize = sizes.uncompressed;
  e.zip64 = sizes.zip64;
  *fit = FitOfEntry(offset, h, sizes, &e.nextRecord);
  return *fit == RecordFit::Inside;
}

// A record's signature comes in one read with the 26 bytes after it: a local header's fixed
// part, or the start of a central record's. A record that takes fewer gives the rest back.
constexpr uint16_t SignatureSize = 4, FirstReadSize = LocalHeaderSize;

struct RecordStart {
  uint8_t bytes[FirstReadSize];
  uint16_t got;
};

void TakeFixedPart(const RecordStart& start, void* fixed, uint16_t size) {
  uint16_t have = static_cast<uint16_t>(start.got - SignatureSize);
  uint16_t taken = size < have ? size : have;
  if (taken) std::memcpy(fixed, start.bytes + SignatureSize, taken);
  if (taken < size) ReadExactly(static_cast<uint8_t*>(fixed) + taken, static_cast<uint16_t>(size - taken));
  if (taken < have) FileSeek(ArchiveFile, -static_cast<int32_t>(have - taken), 1);
}

// The name and the extra field in one read: the Unix block, the AES block and the ZIP64 block.
void ReadNameAndExtraField(uint16_t nameLength, uint16_t extraLength) {
  static uint8_t bytes[EntryPathSize + UINT16_MAX];
  uint32_t length = uint32_t{nameLength} + extraLength;
  if (FileReadLarge(ArchiveFile, bytes, length) != static_cast<int32_t>(length)) ReportReadError();
  RecordFit fit = RecordFit::Inside;
  if (TakeNameAndExtraField(CurrentEntry, bounds.next, bytes, &fit)) return;
  if (fit == RecordFit::PastFileEnd) ReportReadError();
  ReportDamagedArchive();
}

void ReadLocalEntry(const RecordStart& start) {
  TakeFixedPart(start, &CurrentEntry.header, sizeof CurrentEntry.header);
  if (CurrentEntry.header.nameLength >= EntryPathSize) RefuseLongName();
  ReadNameAndExtraField(CurrentEntry.header.nameLength, CurrentEntry.header.extraLength);
  uint64_t record = bounds.next;
  PassRecord(CurrentEntry.nextRecord - bounds.next, bounds.localsLeft);
  if (CurrentRunPurpose == RunPurpose::Extract) LookAheadForWorkers(record, CurrentEntry.nextRecord);
  ExtractEntry();
  // The walk goes on behind the entry, however much of its data was read: forward only.
  if (FileSeekLarge(ArchiveFile, CurrentEntry.nextRecord, 0) != CurrentEntry.nextRecord) ReportDamagedArchive();
}

// The rest of the fixed part comes in one read with the name's start; the name is read
// through, the extra field and the comment skipped.
void ReadCentralRecord(const RecordStart& start) {
  constexpr uint16_t FixedRest = 42 - sizeof(LocalHeaderFields), NamePiece = 256;
  if (start.got < FirstReadSize) ReportReadError();
  uint16_t nameLength = Word(start.bytes + SignatureSize + 24);
  uint8_t bytes[FixedRest + NamePiece];
  uint16_t piece = nameLength < NamePiece ? nameLength : NamePiece;
  ReadExactly(bytes, static_cast<uint16_t>(FixedRest + piece));
  uint16_t extraLength = Word(bytes), commentLength = Word(bytes + 2);
  PassRecord(uint64_t{SignatureSize} + 42 + nameLength + extraLength + commentLength, bounds.centralsLeft);
  for (uint16_t left = static_cast<uint16_t>(nameLength - piece); left > 0; left = static_cast<uint16_t>(left - piece)) {
    piece = left < NamePiece ? left : NamePiece;
    ReadExactly(bytes, piece);
  }
  Skip(uint32_t{extraLength} + commentLength);
}

void ReadEndRecord(const RecordStart& start) {
  uint8_t fixed[18];
  TakeFixedPart(start, fixed, sizeof fixed);
  Skip(Word(fixed + 16));
}

// The ZIP64 end record (its size behind the signature counts the bytes after that field) and
// its locator lie between the central directory and the end record.
void PassZip64End(const RecordStart& start) {
  uint8_t size[8];
  TakeFixedPart(start, size, sizeof size);
  uint64_t rest = 0;
  for (int i = 7; i >= 0; i--) rest = rest << 8 | size[i];
  uint64_t length = SignatureSize + sizeof size + rest;
  if (rest > bounds.end - bounds.next || length > bounds.end - bounds.next) ReportDamagedArchive();
  bounds.next += length;
  Skip(rest);
}

void PassZip64Locator(const RecordStart& start) {
  TakeFixedPart(start, nullptr, 0);
  if (Zip64LocatorSize > bounds.end - bounds.next) ReportDamagedArchive();
  bounds.next += Zip64LocatorSize;
  Skip(Zip64LocatorSize - SignatureSize);
}

void PassMarker(const RecordStart& start) {
  TakeFixedPart(start, nullptr, 0);
  bounds.next += SignatureSize;
}

void Walk() {
  for (;;) {
    if (bounds.next > bounds.end) ReportDamagedArchive();
    RecordStart start;
    int got = FileRead(ArchiveFile, start.bytes, FirstReadSize);
    if (got < SignatureSize) ReportReadError();
    start.got = static_cast<uint16_t>(got);
    switch (SignatureAt(start.bytes)) {
      case LocalHeaderSignature: ReadLocalEntry(start); break;
      case CentralRecordSignature: ReadCentralRecord(start); break;
      case EndRecordSignature: return ReadEndRecord(start);
      case SpanningMarkerSignature: PassMarker(start); break;
      case Zip64EndSignature: PassZip64End(start); break;
      case Zip64LocatorSignature: PassZip64Locator(start); break;
      default: ReportFatal(CatalogueText(TextId::BadHeader));
    }
  }
}
}  // namespace

bool PeekLocalEntry(uint64_t offset, CurrentEntryRecord* e) {
  static uint8_t bytes[LocalHeaderSize + EntryPathSize + UINT16_MAX];
  if (FileReadAt(ArchiveFile, offset, bytes, LocalHeaderSize) != LocalHeaderSize) return false;
  if (SignatureAt(bytes) != LocalHeaderSignature) return false;
  std::memcpy(&e->header, bytes + 4, sizeof e->header);
  uint32_t length = uint32_t{e->header.nameLength} + e->header.extraLength;
  if (e->header.nameLength >= EntryPathSize || FileReadAt(ArchiveFile, offset + LocalHeaderSize, bytes, length) != static_cast<int32_t>(length))
    return false;
  RecordFit fit;
  return TakeNameAndExtraField(*e, offset, bytes, &fit);
}

void ReportReadError() {
  if (WorkerJob) FailWorkerJob(JobFailure::Read);
  wsprintfBounded(MessageBuffer, MessageBufferSize, CatalogueText(TextId::ReadError), ExePath);
  AppendFileErrorReason(MessageBuffer, MessageBufferSize);
  ReportFatal(MessageBuffer);
}

void ReportWriteError() {
  if (WorkerJob) FailWorkerJob(JobFailure::Write);
  wsprintfBounded(MessageBuffer, MessageBufferSize, CatalogueText(TextId::WriteError), CurrentEntry.EntryPathAnsi);
  AppendFileErrorReason(MessageBuffer, MessageBufferSize);
  ReportFatal(MessageBuffer);
}

void ReportRunProgress() {
  if (RunProgress.bytesDone - RunProgress.bytesReported < 65536) return;
  RunProgress.bytesReported = RunProgress.bytesDone;
  if (RunProgress.meterVisible) MoveMeterToProgress();
  RepaintMeter();
}

void PollRunForAbort() {
  if (PollForAbort()) AbortRun(AbortFailed);
}

int RunExtraction() {
  RunProgress.running = true;
  int code = Catch([] {
    SetCursor(WaitCursor);
    ConfineFilesToFolder(TargetFolder);
    PrepareEntries();
    StartEntriesAhead();
    StartWalk();
    Walk();
    ApplyPendingAttributes();
  });
  ForgetPendingAttributes();
  // A run leaves the other threads nothing of its own.
  ForgetEncryptedAhead(EncryptedInput);
  ForgetEntriesAhead();
  if (code != 0) {
    SetCursor(WaitCursor);
    DiscardOutputFile();
  }
  SetCursor(ArrowCursor);
  RunProgress.running = false;
  return code;
}
