// Reading a ZIP archive through its central directory, and writing it anew in the form the
// stub reads: each listed entry's local header and data in order, then the directory.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ZipEntry {
  Bytes centralRecord;  // as stored, with its name, extra field and comment
  uint64_t localOffset; // where the local header stands in the input
  uint16_t flags;
  uint32_t crc, compressedSize, uncompressedSize;
};

struct ZipArchive {
  std::vector<ZipEntry> entries;
  Bytes comment;
};

ZipArchive ReadZipArchive(const Bytes& file);
// The archive as the stub reads it, its offsets counted from `base` (where it will stand in
// the self-extractor). `endRecordAt` receives the offset of the end record within the result.
Bytes WriteForStub(const Bytes& file, const ZipArchive& archive, uint32_t base, uint32_t* endRecordAt);
