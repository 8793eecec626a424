// The extra field of a local header or central record, as the stub reads it and the maker reads
// and rewrites it: blocks of a 16-bit tag, a 16-bit size and that many bytes of data.
#pragma once
#include <cstdint>

#include "format/little_endian.h"
#include "format/zip_format.h"

// Calls visit(tag, dataOffset, dataSize) for each block of a field of `length` bytes, in order;
// false where a block runs past the field's end (it and the bytes behind it are not visited).
template <class Visit>
bool ForEachExtraBlock(const uint8_t* field, uint32_t length, Visit visit) {
  uint32_t at = 0;
  for (; at + 4 <= length; at += 4u + Read16(field + at + 2)) {
    uint16_t size = Read16(field + at + 2);
    if (at + 4u + size > length) return false;
    visit(Read16(field + at), at + 4, size);
  }
  return at == length;
}

// The first block tagged `tag` with at least `least` bytes of data, with its data's size;
// nullptr where there is none before a block that runs past the field's end.
inline const uint8_t* FindExtraBlock(const uint8_t* field, uint32_t length, uint16_t tag, uint16_t least, uint16_t* size) {
  const uint8_t* found = nullptr;
  ForEachExtraBlock(field, length, [&](uint16_t blockTag, uint32_t at, uint16_t blockSize) {
    if (found || blockTag != tag || blockSize < least) return;
    found = field + at;
    *size = blockSize;
  });
  return found;
}

// The ZIP64 block's values for the fields that hold Saturated32 (Saturated16 for the disk),
// in the format's order: uncompressed size, compressed size, local header offset, disk number.
struct Zip64FieldsRecord {
  uint64_t uncompressed, compressed, offset;
  uint32_t disk;
};
// Only the fields asked for are read (and replaced in `values`); false where the block is too
// short for them.
inline bool ReadZip64Fields(const uint8_t* block, uint16_t size, bool uncompressed, bool compressed, bool offset, bool disk,
                            Zip64FieldsRecord& values) {
  uint32_t at = 0;
  auto take = [&](bool wanted, uint32_t width, auto& value) {
    if (!wanted) return true;
    if (at + width > size) return false;
    value = width == 8 ? Read64(block + at) : Read32(block + at);
    at += width;
    return true;
  };
  return take(uncompressed, 8, values.uncompressed) && take(compressed, 8, values.compressed) && take(offset, 8, values.offset) &&
         take(disk, 4, values.disk);
}

// The data of an AES extra block (behind its tag and size).
struct AesExtraRecord {
  uint16_t vendorVersion, vendorId;
  uint8_t strength;
  uint16_t method;
};
// False when the block is shorter than its seven bytes.
inline bool ReadAesExtra(const uint8_t* data, uint32_t length, AesExtraRecord& r) {
  if (length < AesExtraSize) return false;
  r.vendorVersion = Read16(data);
  r.vendorId = Read16(data + 2);
  r.strength = data[4];
  r.method = Read16(data + 5);
  return true;
}

// The Unix block's data: the CRC-32 of the rest (which the reader checks itself), the mode, the
// link target's length, user and group, the target.
struct UnixExtraRecord {
  uint32_t crc;
  uint16_t mode;
  const uint8_t* target;
  uint16_t targetLength;
};
inline bool ReadUnixExtra(const uint8_t* data, uint16_t size, UnixExtraRecord& r) {
  if (size < UnixBlockFixedSize) return false;
  r.crc = Read32(data);
  r.mode = Read16(data + 4);
  r.target = data + UnixBlockFixedSize;
  r.targetLength = static_cast<uint16_t>(size - UnixBlockFixedSize);
  return true;
}
