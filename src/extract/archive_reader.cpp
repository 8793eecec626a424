/*
 * Serves archive bytes by offset from one buffered window of the file, and reads a new window
 * where the present one lacks some of them. PrepareRecordReader has to succeed before the first
 * read. PeekEntryPlan reads twice, as a header's fixed part tells how long the whole record is.
 */
#include "extract/archive_reader.h"

#include "extract/buffers.h"

HFILE ArchiveFile = HFILE_ERROR;

bool PrepareRecordReader(RecordReaderRecord& r) {
  if (!r.buffer) r.buffer = GlobalBuffer(RecordReaderSize);
  ForgetRecordBytes(r);
  return r.buffer != nullptr;
}

void ForgetRecordBytes(RecordReaderRecord& r) {
  r.start = 0;
  r.length = 0;
}

const uint8_t* HeldRecordBytes(const RecordReaderRecord& r, uint64_t offset, uint32_t count) {
  // Each comparison guards the subtraction after it from wrapping. With start 1000 and length 500,
  // offset 1400 leaves 100 bytes: a count of 101 is not held.
  bool held = offset >= r.start && offset - r.start <= r.length && count <= r.length - (offset - r.start);
  return held ? r.buffer + (offset - r.start) : nullptr;
}

int32_t ReadRecordBytes(RecordReaderRecord& r, uint64_t offset, uint32_t count, const uint8_t** bytes) {
  if (!HeldRecordBytes(r, offset, count)) {
    int32_t got = FileReadAt(ArchiveFile, offset, r.buffer, count > RecordReadAhead ? count : RecordReadAhead);
    if (got < 0) {
      // The failed read may have changed the buffer, so its old range no longer counts.
      ForgetRecordBytes(r);
      return -1;
    }
    r.start = offset;
    r.length = static_cast<uint32_t>(got);
  }
  uint32_t at = static_cast<uint32_t>(offset - r.start), have = r.length - at;
  *bytes = r.buffer + at;
  return static_cast<int32_t>(count < have ? count : have);
}

bool PeekEntryPlan(RecordReaderRecord& r, uint64_t offset, const RecordBoundRecord& bound, EntryPlan* plan,
                   const uint8_t** record) {
  const uint8_t* bytes;
  if (ReadRecordBytes(r, offset, LocalHeaderSize, &bytes) != static_cast<int32_t>(LocalHeaderSize) ||
      SignatureAt(bytes) != LocalHeaderSignature)
    return false;
  uint16_t nameLength = Read16(bytes + 26), extraLength = Read16(bytes + 28);
  uint32_t length = LocalHeaderSize + nameLength + extraLength;
  if (nameLength >= EntryPathSize || ReadRecordBytes(r, offset, length, &bytes) != static_cast<int32_t>(length)) return false;
  if (record) *record = bytes;
  return ReadEntryPlan(bytes, offset, bound, plan) == PlanRead::Whole;
}
