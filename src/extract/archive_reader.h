// The archive's records read by position from ArchiveFile through a buffer: a walk over many
// small entries reads their headers a large piece at a time, not header by header.
#pragma once
#include <cstdint>

#include "extract/entry_plan.h"
#include "fileio/files.h"

// Enough for the largest local header with its name and extra field at once.
constexpr uint32_t RecordReaderSize = 192 * 1024;
// A read of records takes this much at least: the headers of many small entries at once, and
// little more than a chunk of data behind a header where the entries are large.
constexpr uint32_t RecordReadAhead = 65536;

struct RecordReaderRecord {
  uint8_t* buffer;  // RecordReaderSize bytes, from the global heap
  uint64_t start;   // the file offset of buffer[0]
  uint32_t length;  // bytes in the buffer
};

extern HFILE ArchiveFile;

// The buffer, at the first call (it is kept for the program's life); false where it is not to
// be had.
bool PrepareRecordReader(RecordReaderRecord& r);
// Nothing in the buffer any more: the next read goes to the file.
void ForgetRecordBytes(RecordReaderRecord& r);
// `count` bytes (at most RecordReaderSize) at `offset` of ArchiveFile: *bytes points at them in
// the buffer. Returns how many there are, fewer at the end of the file, or -1 where the read
// failed (with the file layer's reason).
int32_t ReadRecordBytes(RecordReaderRecord& r, uint64_t offset, uint32_t count, const uint8_t** bytes);

// The `count` bytes at `offset` where the buffer holds all of them, else nullptr: no read.
const uint8_t* HeldRecordBytes(const RecordReaderRecord& r, uint64_t offset, uint32_t count);

// The local entry at `offset` as the walk will read it (the name as stored), read through `r`;
// false where no local header is there or the walk would find it damaged or cut short. Its next
// record always lies behind it, so that a look that steps by them only moves forward.
// *record: where the record's bytes are in r's buffer (until its next read).
bool PeekEntryPlan(RecordReaderRecord& r, uint64_t offset, const RecordBoundRecord& bound, EntryPlan* plan,
                   const uint8_t** record = nullptr);
