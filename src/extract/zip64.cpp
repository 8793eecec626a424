#include "extract/zip64.h"

#include "fileio/files.h"
#include "format/zip_format.h"

namespace {
// The central directory's bytes hold at least the fixed part of every record it counts.
bool HoldsItsEntries(const EndOfArchiveRecord& end, uint64_t centralSize) { return end.entries <= centralSize / CentralRecordSize; }
}  // namespace

bool ReadEndOfArchive(HFILE file, uint64_t archiveStart, uint64_t endRecord, EndOfArchiveRecord* end) {
  uint8_t fixed[EndRecordSize];
  if (FileReadAt(file, endRecord, fixed, sizeof fixed) != sizeof fixed || SignatureAt(fixed) != EndRecordSignature) return false;
  end->entries = Read16(fixed + 10);
  uint64_t centralSize = Read32(fixed + 12);
  bool zip64 = Read16(fixed + 10) == Saturated16 || Read32(fixed + 12) == Saturated32 || Read32(fixed + 16) == Saturated32;
  if (!zip64) return HoldsItsEntries(*end, centralSize);
  // A saturated field may hold its own value (65,535 entries need no ZIP64): the locator in
  // front of the end record tells, and once it is there it must lead to the ZIP64 end record.
  uint8_t locator[Zip64LocatorSize], record[Zip64EndRecordSize];
  if (endRecord < archiveStart + Zip64LocatorSize) return HoldsItsEntries(*end, centralSize);
  uint64_t locatorAt = endRecord - Zip64LocatorSize;
  if (FileReadAt(file, locatorAt, locator, sizeof locator) != sizeof locator) return false;
  if (SignatureAt(locator) != Zip64LocatorSignature) return HoldsItsEntries(*end, centralSize);
  if (locatorAt < archiveStart + Zip64EndRecordSize) return false;
  uint64_t recordAt = Read64(locator + 8);
  if (recordAt < archiveStart || recordAt > locatorAt - Zip64EndRecordSize) return false;
  if (FileReadAt(file, recordAt, record, sizeof record) != sizeof record || SignatureAt(record) != Zip64EndSignature) return false;
  end->entries = Read64(record + 32);
  return HoldsItsEntries(*end, Read64(record + 40));
}
