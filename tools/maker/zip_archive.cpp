#include "maker/zip_archive.h"

#include <cstring>

namespace {
constexpr uint32_t LocalSignature = 0x04034B50, CentralSignature = 0x02014B50, EndSignature = 0x06054B50,
                   Zip64LocatorSignature = 0x07064B50, DescriptorSignature = 0x08074B50;

uint32_t Get16(const Bytes& b, uint64_t at) {
  if (at + 2 > b.size()) throw Refusal("the archive's directory is damaged (it points past the end of the file)");
  return b[at] | b[at + 1] << 8;
}
uint32_t Get32(const Bytes& b, uint64_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
void Append32(Bytes& b, uint32_t v) {
  b.resize(b.size() + 4);
  Put32(b, b.size() - 4, v);
}

uint64_t FindEndRecord(const Bytes& file) {
  if (file.size() < 22) throw Refusal("not a ZIP archive (no end-of-central-directory record)");
  uint64_t lowest = file.size() > 22 + 65535 ? file.size() - 22 - 65535 : 0;
  for (uint64_t at = file.size() - 22;; at--) {
    if (Get32(file, at) == EndSignature && at + 22 + Get16(file, at + 20) == file.size()) return at;
    if (at == lowest) break;
  }
  throw Refusal("not a ZIP archive (no end-of-central-directory record)");
}
}  // namespace

ZipArchive ReadZipArchive(const Bytes& file) {
  uint64_t end = FindEndRecord(file);
  if (end >= 20 && Get32(file, end - 20) == Zip64LocatorSignature) throw Refusal("ZIP64 archives are not supported");
  uint32_t count = Get16(file, end + 10), size = Get32(file, end + 12), stated = Get32(file, end + 16);
  if (Get16(file, end + 4) != 0 || Get16(file, end + 6) != 0 || Get16(file, end + 8) != count)
    throw Refusal("archives that span several disks are not supported");
  if (count == 0xFFFF || size == 0xFFFFFFFF || stated == 0xFFFFFFFF) throw Refusal("ZIP64 archives are not supported");
  if (size > end) throw Refusal("the archive's central directory is damaged");
  uint64_t directory = end - size;
  // An archive behind a prefix, with its offsets adjusted or not: the distance between where
  // the directory stands and where the end record says it does applies to every offset.
  int64_t shift = static_cast<int64_t>(directory) - stated;

  ZipArchive archive;
  archive.comment.assign(file.begin() + end + 22, file.end());
  uint64_t at = directory;
  for (uint32_t i = 0; i < count; i++) {
    if (Get32(file, at) != CentralSignature) throw Refusal("the archive's central directory is damaged");
    uint64_t length = 46 + Get16(file, at + 28) + Get16(file, at + 30) + Get16(file, at + 32);
    if (at + length > end) throw Refusal("the archive's central directory is damaged");
    ZipEntry entry;
    entry.centralRecord.assign(file.begin() + at, file.begin() + at + length);
    entry.flags = static_cast<uint16_t>(Get16(file, at + 8));
    entry.crc = Get32(file, at + 16);
    entry.compressedSize = Get32(file, at + 20);
    entry.uncompressedSize = Get32(file, at + 24);
    int64_t local = static_cast<int64_t>(Get32(file, at + 42)) + shift;
    if (entry.compressedSize == 0xFFFFFFFF || entry.uncompressedSize == 0xFFFFFFFF || Get32(file, at + 42) == 0xFFFFFFFF)
      throw Refusal("ZIP64 entries are not supported");
    if (local < 0 || Get32(file, static_cast<uint64_t>(local)) != LocalSignature)
      throw Refusal("the archive is damaged (an entry's local header is missing)");
    entry.localOffset = static_cast<uint64_t>(local);
    uint64_t dataEnd = entry.localOffset + 30 + Get16(file, entry.localOffset + 26) + Get16(file, entry.localOffset + 28) +
                       entry.compressedSize;
    if (dataEnd > directory) throw Refusal("the archive is damaged (an entry's data runs into the directory)");
    archive.entries.push_back(entry);
    at += length;
  }
  if (at != end) throw Refusal("the archive's central directory is damaged");
  return archive;
}

Bytes WriteForStub(const Bytes& file, const ZipArchive& archive, uint32_t base, uint32_t* endRecordAt) {
  Bytes out;
  std::vector<uint32_t> newOffsets;
  for (const ZipEntry& e : archive.entries) {
    newOffsets.push_back(base + static_cast<uint32_t>(out.size()));
    uint64_t local = e.localOffset;
    size_t headerLength = 30 + Get16(file, local + 26) + Get16(file, local + 28);
    size_t header = out.size();
    out.insert(out.end(), file.begin() + local, file.begin() + local + headerLength);
    if (e.flags & 8) {
      // The stub trusts local headers alone: a header that leaves these to the descriptor
      // gets the directory's values.
      if (Get32(out, header + 14) == 0) Put32(out, header + 14, e.crc);
      if (Get32(out, header + 18) == 0) Put32(out, header + 18, e.compressedSize);
      if (Get32(out, header + 22) == 0) Put32(out, header + 22, e.uncompressedSize);
    }
    out.insert(out.end(), file.begin() + local + headerLength, file.begin() + local + headerLength + e.compressedSize);
    if (e.flags & 8) {
      Append32(out, DescriptorSignature);
      Append32(out, e.crc);
      Append32(out, e.compressedSize);
      Append32(out, e.uncompressedSize);
    }
  }
  uint32_t directory = base + static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < archive.entries.size(); i++) {
    size_t at = out.size();
    out.insert(out.end(), archive.entries[i].centralRecord.begin(), archive.entries[i].centralRecord.end());
    Put32(out, at + 42, newOffsets[i]);
  }
  uint32_t directorySize = base + static_cast<uint32_t>(out.size()) - directory;
  *endRecordAt = static_cast<uint32_t>(out.size());
  size_t end = out.size();
  out.resize(end + 22);
  Put32(out, end, EndSignature);
  Put16(out, end + 8, static_cast<uint32_t>(archive.entries.size()));
  Put16(out, end + 10, static_cast<uint32_t>(archive.entries.size()));
  Put32(out, end + 12, directorySize);
  Put32(out, end + 16, directory);
  Put16(out, end + 20, static_cast<uint32_t>(archive.comment.size()));
  out.insert(out.end(), archive.comment.begin(), archive.comment.end());
  return out;
}
