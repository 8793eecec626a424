// The ZIP64 fields that a run reads: a local entry's 64-bit sizes, and the end of an archive
// whose counts, sizes or offsets need ZIP64 (its end record's fields saturated, the ZIP64 end
// record found through the locator in front of the end record).
#pragma once
#include <cstdint>

#include "extract/walker.h"
#include "fileio/files.h"

// An entry's sizes as its local record gives them: the header's, or for a saturated field its
// ZIP64 block's. `zip64` is true where the extra field has the block (a data descriptor is then
// 24 bytes). False when the record is damaged: a saturated size without a whole block, a block
// where no size is saturated, a block whose other size disagrees with its field.
struct LocalSizesRecord {
  uint64_t compressed, uncompressed;
  bool zip64;
};
bool ReadLocalSizes(const LocalHeaderFields& header, const uint8_t* extra, uint32_t extraLength, LocalSizesRecord* sizes);

// What the end of the archive says, read at `endRecord` (an absolute offset) of `file`: how many
// entries the central directory lists. False when the end record is not there, or where a
// ZIP64 locator stands in front of it whose ZIP64 end record is missing or lies outside
// [archiveStart, locator), or where the central directory's size cannot hold as many records
// as it counts.
struct EndOfArchiveRecord {
  uint64_t entries;
};
bool ReadEndOfArchive(HFILE file, uint64_t archiveStart, uint64_t endRecord, EndOfArchiveRecord* end);
