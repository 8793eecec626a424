// A ZIP archive as the records it holds, for the mutator: read from any bytes (what is not a
// record stays as it is), changed, and written again, with the offsets, sizes and counts that
// point between records made to agree where asked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class RecordKind : uint8_t { Local, Descriptor, Central, Zip64End, Zip64Locator, End, Other };

struct ZipRecord {
  RecordKind kind;
  // The signature and the fixed part (a descriptor's 12 to 24 bytes, with or without signature);
  // Other: nothing.
  std::vector<uint8_t> fixed;
  std::string name;             // local, central
  std::vector<uint8_t> extra;   // local, central; the ZIP64 end record's extensible data
  std::vector<uint8_t> comment; // central, end
  std::vector<uint8_t> data;    // local: the entry's data; other: the bytes as they are
};

struct ZipArchive {
  std::vector<ZipRecord> records;
};

ZipArchive ParseArchive(const uint8_t* data, size_t size);
// The records in order; the name, extra and comment lengths of each fixed part follow the
// fields' sizes. `offsets` (when given) receives where each record begins.
std::vector<uint8_t> WriteArchive(const ZipArchive& archive, std::vector<uint64_t>* offsets = nullptr);
// Makes what points between records agree with where they are: each central record's local
// header offset (the local entry of the same name, else the one in its place), the end
// record's and the ZIP64 end record's counts, size and offset of the central directory, the
// locator's offset; a local entry's compressed size follows its data where no descriptor
// carries it. Saturated fields stay saturated, their ZIP64 values are set.
void MakeConsistent(ZipArchive& archive);

// Little-endian fields of a byte vector; reads and writes past the end do nothing.
uint64_t ReadField(const std::vector<uint8_t>& bytes, size_t at, int width);
void WriteField(std::vector<uint8_t>& bytes, size_t at, int width, uint64_t value);

// Extra-field blocks: the first with `tag` (its data's offset and size), or none.
struct ExtraBlockAt {
  bool found;
  size_t data, size;
};
ExtraBlockAt FindBlock(const std::vector<uint8_t>& extra, uint16_t tag);
void AppendBlock(std::vector<uint8_t>& extra, uint16_t tag, const std::vector<uint8_t>& data);
void RemoveBlocks(std::vector<uint8_t>& extra, uint16_t tag);

// Fixed-part field offsets (from the signature on).
namespace field {
constexpr size_t LocalFlags = 6, LocalMethod = 8, LocalTime = 10, LocalCrc = 14, LocalCompressed = 18,
                 LocalUncompressed = 22, LocalNameLength = 26, LocalExtraLength = 28;
constexpr size_t CentralFlags = 8, CentralMethod = 10, CentralCrc = 16, CentralCompressed = 20,
                 CentralUncompressed = 24, CentralNameLength = 28, CentralExtraLength = 30,
                 CentralCommentLength = 32, CentralDisk = 34, CentralExternal = 38, CentralOffset = 42;
constexpr size_t EndDisk = 4, EndCentralDisk = 6, EndDiskEntries = 8, EndEntries = 10, EndCentralSize = 12,
                 EndCentralOffset = 16, EndCommentLength = 20;
constexpr size_t Zip64EndSize = 4, Zip64EndDiskEntries = 24, Zip64EndEntries = 32, Zip64EndCentralSize = 40,
                 Zip64EndCentralOffset = 48;
constexpr size_t LocatorDisk = 4, LocatorOffset = 8, LocatorDisks = 16;
}  // namespace field
