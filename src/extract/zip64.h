// The end of the archive as a run reads it, also where its counts, sizes or offsets need ZIP64
// (its end record's fields saturated, the ZIP64 end record found through the locator in front
// of the end record). A local entry's ZIP64 sizes are its plan's (entry_plan.h).
#pragma once
#include <cstdint>

#include "fileio/files.h"

// What the end of the archive says, read at `endRecord` (an absolute offset) of `file`: how many
// entries the central directory lists. False when the end record is not there, or where a
// ZIP64 locator stands in front of it whose ZIP64 end record is missing or lies outside
// [archiveStart, locator), or where the central directory's size cannot hold as many records
// as it counts.
struct EndOfArchiveRecord {
  uint64_t entries;
};
bool ReadEndOfArchive(HFILE file, uint64_t archiveStart, uint64_t endRecord, EndOfArchiveRecord* end);
