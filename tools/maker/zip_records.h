// The records of a ZIP archive as the maker writes them: one entry's fields, and the local
// header, data descriptor, central record and end record made from them.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/extra_field.h"
#include "format/zip_format.h"

using Bytes = std::vector<uint8_t>;

// What the maker cannot turn into a self-extractor; the message says which entry and why.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ZipEntry {
  uint16_t madeBy = 0, flags = 0, method = 0, time = 0, date = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0, uncompressedSize = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  std::string name;
  Bytes centralExtra, localExtra, comment;
  uint64_t dataOffset = 0;  // where the entry's data begins in the file it was read from
  bool isLink = false;      // a symbolic link made on Unix, with its target
  std::string linkTarget;
  // Where the entry is written: its local header's offset in the self-extractor, and whether
  // that header carries both sizes in a ZIP64 extra block.
  uint64_t localOffset = 0;
  bool localZip64 = false;
};

uint32_t Get16(const Bytes& b, uint64_t at);
uint32_t Get32(const Bytes& b, uint64_t at);
uint64_t Get64(const Bytes& b, uint64_t at);
void Append16(Bytes& b, uint32_t v);
void Append32(Bytes& b, uint32_t v);
void Append64(Bytes& b, uint64_t v);

// Calls visit(tag, dataAt, length) for each block of an extra field; false when the field is
// not a sequence of whole blocks.
template <typename Visit>
bool ForEachExtraBlock(const Bytes& extra, Visit visit) {
  return ForEachExtraBlock(extra.data(), static_cast<uint32_t>(extra.size()),
                           [&](uint16_t tag, uint32_t at, uint16_t length) { visit(tag, size_t{at}, size_t{length}); });
}
// The blocks of an extra field other than those with `tag`; a field that is not a sequence
// of whole blocks is dropped.
Bytes ExtraWithout(const Bytes& extra, uint16_t tag);
// The first AES extra block of an extra field, read into `aes` where it is whole.
enum class AesExtraFound { None, CutOff, Whole };
AesExtraFound FindAesExtra(const Bytes& extra, AesExtraRecord& aes);
bool IsFolder(const ZipEntry& e);
// "entry "NAME": ", in front of a reason.
std::string Named(const ZipEntry& e);
// The stub writes names and link targets of at most 259 bytes.
void CheckNameLength(const ZipEntry& e);
void CheckLinkTargetLength(const ZipEntry& e, uint64_t length);
// Raw deflate (no zlib wrapper) at the best level.
Bytes Deflated(const Bytes& data);
// Raw deflate undone; false when the data are not a deflate stream of `size` bytes.
bool Inflated(const Bytes& data, uint64_t size, Bytes& out);
// The "ASi Unix" extra block (0x756E): CRC-32 of the rest, the mode, the target's length,
// user and group (0), then a link's target.
Bytes UnixExtraBlock(uint16_t mode, const std::string& linkTarget);

// A size or offset that a 32-bit field cannot hold: ZIP64 takes it.
inline bool NeedsZip64(uint64_t value) { return value >= Saturated32; }
// Whether an entry's records carry ZIP64 fields: its sizes in the local header, or its offset.
inline bool UsesZip64(const ZipEntry& e) { return e.localZip64 || NeedsZip64(e.localOffset); }

// The ZIP64 block, where there is one, goes first in either extra field; in the local header
// it holds both sizes, in the central record the values that need it.
void AppendLocalHeader(Bytes& out, const ZipEntry& e);
void AppendDescriptor(Bytes& out, const ZipEntry& e);
void AppendCentralRecord(Bytes& out, const ZipEntry& e);
// The end record, behind a ZIP64 end record and its locator where a count, size or offset needs
// them; `at` is where `out` begins in the file. Returns the end record's offset.
uint64_t AppendEndRecords(Bytes& out, uint64_t at, uint64_t entries, uint64_t directorySize, uint64_t directoryOffset,
                          const Bytes& comment);
