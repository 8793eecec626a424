#include "extract/zip64.h"

#include "fileio/files.h"
#include "format/zip_format.h"

namespace {
uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
uint32_t Long(const uint8_t* at) { return Word(at) | static_cast<uint32_t>(Word(at + 2)) << 16; }
uint64_t Quad(const uint8_t* at) { return Long(at) | static_cast<uint64_t>(Long(at + 4)) << 32; }

// The central directory's bytes hold at least the fixed part of every record it counts.
bool HoldsItsEntries(const EndOfArchiveRecord& end, uint64_t centralSize) { return end.entries <= centralSize / CentralRecordSize; }
}  // namespace

bool ReadLocalSizes(const LocalHeaderFields& header, const uint8_t* extra, uint32_t extraLength, LocalSizesRecord* sizes) {
  *sizes = {header.compressedSize, header.uncompressedSize, false};
  uint16_t size = 0;
  const uint8_t* block = FindExtraBlock(extra, extraLength, Zip64ExtraTag, 0, &size);
  bool saturated = header.compressedSize == Saturated32 || header.uncompressedSize == Saturated32;
  if (!block) return !saturated;
  if (!saturated || size < 16) return false;
  uint64_t uncompressed = Quad(block), compressed = Quad(block + 8);
  if (header.uncompressedSize != Saturated32 && uncompressed != header.uncompressedSize) return false;
  if (header.compressedSize != Saturated32 && compressed != header.compressedSize) return false;
  *sizes = {compressed, uncompressed, true};
  return true;
}

bool ReadEndOfArchive(HFILE file, uint64_t archiveStart, uint64_t endRecord, EndOfArchiveRecord* end) {
  uint8_t fixed[EndRecordSize];
  if (FileReadAt(file, endRecord, fixed, sizeof fixed) != sizeof fixed || SignatureAt(fixed) != EndRecordSignature) return false;
  end->entries = Word(fixed + 10);
  uint64_t centralSize = Long(fixed + 12);
  bool zip64 = Word(fixed + 10) == Saturated16 || Long(fixed + 12) == Saturated32 || Long(fixed + 16) == Saturated32;
  if (!zip64) return HoldsItsEntries(*end, centralSize);
  // A saturated field may hold its own value (65,535 entries need no ZIP64): the locator in
  // front of the end record tells, and once it is there it must lead to the ZIP64 end record.
  uint8_t locator[Zip64LocatorSize], record[Zip64EndRecordSize];
  if (endRecord < archiveStart + Zip64LocatorSize) return HoldsItsEntries(*end, centralSize);
  uint64_t locatorAt = endRecord - Zip64LocatorSize;
  if (FileReadAt(file, locatorAt, locator, sizeof locator) != sizeof locator) return false;
  if (SignatureAt(locator) != Zip64LocatorSignature) return HoldsItsEntries(*end, centralSize);
  if (locatorAt < archiveStart + Zip64EndRecordSize) return false;
  uint64_t recordAt = Quad(locator + 8);
  if (recordAt < archiveStart || recordAt > locatorAt - Zip64EndRecordSize) return false;
  if (FileReadAt(file, recordAt, record, sizeof record) != sizeof record || SignatureAt(record) != Zip64EndSignature) return false;
  end->entries = Quad(record + 32);
  return HoldsItsEntries(*end, Quad(record + 40));
}
