// The split index: where an entry's compressed data fall into parts that decode on their own,
// so that a stub may decode the parts of one large entry side by side. The maker writes it into
// the local extra field, as a block of a tag of this system's own (SplitIndexTag), which other
// ZIP tools skip as they skip every block they do not know.
//
// The block's data: a version (1), a byte of flags (SplitPartCrcs: the parts' CRC-32s are given;
// without it each CRC field is 0), the number of parts (1 to MostSplitParts), then for each part
// its compressed offset (8 bytes), its uncompressed offset (8 bytes) and the CRC-32 of its plain
// bytes (4 bytes). Offsets count from the start of the entry's compressed data (behind an
// encryption header or salt); the first part's are 0 and 0, each part ends where the next
// begins and the last at the end of the entry. Bytes behind the parts are not read (a maker
// may reserve room for more parts than it came to write).
//
// What makes a part decode on its own depends on the method: for deflate, a part other than the
// last ends with a stored block and no final block, and none of its distances reaches before
// its start, so that the stream read from its start passes through the part unchanged; for a
// method of frames (Zstandard), each part is whole frames. The index is a claim of the archive,
// which a reader checks against what the decoding finds.
#pragma once
#include <cstdint>

#include "format/little_endian.h"

constexpr uint16_t SplitIndexTag = 0x7453;  // "St"
constexpr uint8_t SplitIndexVersion = 1;
enum : uint8_t { SplitPartCrcs = 0x01 };
constexpr uint32_t MostSplitParts = 256;
constexpr uint32_t SplitIndexFixedSize = 4;
constexpr uint32_t SplitPartSize = 20;
// An extra block of the index for `parts` parts, with its tag and size.
constexpr uint32_t SplitIndexBlockSize(uint32_t parts) { return 4 + SplitIndexFixedSize + SplitPartSize * parts; }

struct SplitPartRecord {
  uint64_t compressed, uncompressed;  // where the part begins
  uint32_t crc;
};

struct SplitIndexHeader {
  uint8_t flags;
  uint16_t parts;
};

// The block's fixed part, where its version is known and it holds as many parts as it says.
inline bool ReadSplitIndexHeader(const uint8_t* data, uint32_t size, SplitIndexHeader& h) {
  if (size < SplitIndexFixedSize || data[0] != SplitIndexVersion) return false;
  h.flags = data[1];
  h.parts = Read16(data + 2);
  return h.parts >= 1 && h.parts <= MostSplitParts && size >= SplitIndexFixedSize + SplitPartSize * h.parts;
}

// Part `i` (below the header's count) of a block that ReadSplitIndexHeader took.
inline SplitPartRecord ReadSplitPart(const uint8_t* data, uint32_t i) {
  const uint8_t* at = data + SplitIndexFixedSize + SplitPartSize * i;
  return {Read64(at), Read64(at + 8), Read32(at + 16)};
}

// Writes the block (tag and size first) for `parts` parts into `out`, which has room for
// SplitIndexBlockSize(room) bytes: the parts behind `parts` up to `room` are left zero.
inline void WriteSplitIndexBlock(uint8_t* out, const SplitPartRecord* parts, uint32_t count, uint32_t room, bool crcs) {
  auto put = [](uint8_t* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; i++) at[i] = static_cast<uint8_t>(value >> (8 * i));
  };
  uint32_t size = SplitIndexBlockSize(room);
  for (uint32_t i = 0; i < size; i++) out[i] = 0;
  put(out, SplitIndexTag, 2);
  put(out + 2, size - 4, 2);
  out[4] = SplitIndexVersion;
  out[5] = crcs ? SplitPartCrcs : 0;
  put(out + 6, count, 2);
  for (uint32_t i = 0; i < count; i++) {
    uint8_t* at = out + 4 + SplitIndexFixedSize + SplitPartSize * i;
    put(at, parts[i].compressed, 8);
    put(at + 8, parts[i].uncompressed, 8);
    put(at + 16, crcs ? parts[i].crc : 0, 4);
  }
}
