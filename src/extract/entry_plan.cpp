#include "extract/entry_plan.h"

#include <algorithm>
#include <cstring>

#include "codecs/crc32.h"
#include "codecs/stream_decoder.h"
#include "codecs/zipcrypt.h"
#include "extract/buffers.h"
#include "extract/paths.h"
#include "fileio/files.h"
#include "format/extra_field.h"
#include "format/split_index.h"
#include "platform/keyboard.h"

CurrentEntryRecord CurrentEntry;

namespace {
// The Unix block, where its checksum is right and its target fits a path below the folder.
void TakeUnixBlock(EntryPlan& e, const uint8_t* field, uint16_t length) {
  e.hasUnixMode = false;
  e.linkTarget[0] = 0;
  uint16_t size;
  const uint8_t* block = FindExtraBlock(field, length, UnixExtraTag, UnixBlockFixedSize, &size);
  UnixExtraRecord fields;
  if (!block || !ReadUnixExtra(block, size, fields)) return;
  if (~CrcUpdate(0xFFFFFFFFu, block + 4, size - 4u) != fields.crc || fields.targetLength >= sizeof e.linkTarget) return;
  e.hasUnixMode = true;
  e.unixMode = fields.mode;
  std::memcpy(e.linkTarget, fields.target, fields.targetLength);
  e.linkTarget[fields.targetLength] = 0;
}

// An AES entry's block, where it is one that can be read: the vendor's, of a known version and
// strength, flag bit 0 set, and sizes that need no ZIP64 fields. Its method becomes the real one.
bool TakeAesBlock(EntryPlan& e, const uint8_t* field, uint16_t length) {
  e.aesStrength = 0;
  e.aesKeepsCrc = false;
  if (e.header.method != MethodAes) return true;
  uint16_t size;
  const uint8_t* block = FindExtraBlock(field, length, AesExtraTag, AesExtraSize, &size);
  AesExtraRecord aes;
  if (!block || !ReadAesExtra(block, size, aes)) return false;
  bool known = aes.vendorId == AesVendorId && (aes.vendorVersion == AesVendorAe1 || aes.vendorVersion == AesVendorAe2) &&
               AesKeySize(aes.strength) != 0;
  bool sized = e.header.compressedSize != Saturated32 && e.header.uncompressedSize != Saturated32;
  if (!known || !sized || !(e.header.flags & FlagEncrypted)) return false;
  e.aesStrength = aes.strength;
  e.aesKeepsCrc = aes.vendorVersion == AesVendorAe1;
  e.header.method = aes.method;
  return true;
}

// The split index, where its fixed part can be read; its parts are read where they are used.
void TakeSplitIndex(EntryPlan& e, const uint8_t* field, uint16_t length) {
  e.splitParts = 0;
  uint16_t size;
  const uint8_t* block = FindExtraBlock(field, length, SplitIndexTag, SplitIndexFixedSize, &size);
  SplitIndexHeader h;
  if (!block || !ReadSplitIndexHeader(block, size, h)) return;
  e.splitParts = h.parts;
  e.splitIndexAt = static_cast<uint32_t>(block - (field - LocalHeaderSize - e.header.nameLength));
}

// The sizes: the header's, or for a saturated field its ZIP64 block's, which holds both. Damage:
// a saturated size without a whole block, a block where no size is saturated, a block whose other
// size disagrees with its field.
bool TakeSizes(EntryPlan& e, const uint8_t* field, uint16_t length) {
  const LocalHeaderFields& h = e.header;
  e.compressedSize = h.compressedSize;
  e.uncompressedSize = h.uncompressedSize;
  e.zip64 = false;
  uint16_t size = 0;
  const uint8_t* block = FindExtraBlock(field, length, Zip64ExtraTag, 0, &size);
  bool saturated = h.compressedSize == Saturated32 || h.uncompressedSize == Saturated32;
  if (!block) return !saturated;
  Zip64FieldsRecord values{};
  if (!saturated || !ReadZip64Fields(block, size, true, true, false, false, values)) return false;
  if (h.uncompressedSize != Saturated32 && values.uncompressed != h.uncompressedSize) return false;
  if (h.compressedSize != Saturated32 && values.compressed != h.compressedSize) return false;
  e.compressedSize = values.compressed;
  e.uncompressedSize = values.uncompressed;
  e.zip64 = true;
  return true;
}

// Where the record behind the entry begins: each part is checked against the room left before
// the bound, so that no sum wraps round to an earlier position. An entry whose encryption takes
// more than its data hold is damage.
PlanRead TakeExtent(EntryPlan& e, const RecordBoundRecord& bound) {
  const LocalHeaderFields& h = e.header;
  uint64_t descriptor = !e.hasDescriptor ? 0 : e.zip64 ? Zip64DescriptorSize : DescriptorSize;
  uint64_t fixed = uint64_t{LocalHeaderSize} + h.nameLength + h.extraLength;
  uint64_t room = e.record <= bound.end ? bound.end - e.record : 0;
  bool inside = e.record <= bound.end && fixed <= room && e.compressedSize <= room - fixed &&
                descriptor <= room - fixed - e.compressedSize;
  if (!inside) return bound.endRecord ? PlanRead::Damaged : PlanRead::CutShort;
  if (e.encrypted && e.compressedSize < EncryptionHeaderLength(e) + (e.aesStrength ? AesCodeSize : 0)) return PlanRead::Damaged;
  e.dataOffset = e.record + fixed;
  e.nextRecord = e.dataOffset + e.compressedSize + descriptor;
  return PlanRead::Whole;
}
}  // namespace

PlanRead ReadEntryPlan(const uint8_t* bytes, uint64_t record, const RecordBoundRecord& bound, EntryPlan* plan) {
  EntryPlan& e = *plan;
  std::memcpy(&e.header, bytes + 4, sizeof e.header);
  e.record = record;
  const LocalHeaderFields& h = e.header;
  std::memcpy(e.name, bytes + LocalHeaderSize, h.nameLength);
  e.name[h.nameLength] = 0;
  e.encrypted = h.flags & FlagEncrypted;
  e.hasDescriptor = h.flags & FlagDescriptor;
  const uint8_t* extra = bytes + LocalHeaderSize + h.nameLength;
  TakeUnixBlock(e, extra, h.extraLength);
  TakeSplitIndex(e, extra, h.extraLength);
  if (!TakeAesBlock(e, extra, h.extraLength) || !TakeSizes(e, extra, h.extraLength)) return PlanRead::Damaged;
  return TakeExtent(e, bound);
}

uint32_t EncryptionHeaderLength(const EntryPlan& plan) {
  if (!plan.encrypted) return 0;
  return plan.aesStrength ? AesSaltSize(plan.aesStrength) + AesVerifierSize : EncryptionHeaderSize;
}

uint64_t DecodedDataSize(const EntryPlan& plan) {
  return plan.compressedSize - EncryptionHeaderLength(plan) - (plan.aesStrength ? AesCodeSize : 0);
}

uint8_t PasswordCheckByte(const EntryPlan& plan) { return PasswordCheckByte(plan.header.flags, plan.header.modTime, plan.header.crc); }

bool KeysForHeader(const char* password, uint8_t strength, uint8_t* header, ZipKeysRecord& keys, ZipAesRecord* aes) {
  if (!strength) {
    keys = KeysOf(password);
    DecryptWith(keys, header, EncryptionHeaderSize);
    return true;
  }
  return ZipAesDeriveKeys(*aes, reinterpret_cast<const uint8_t*>(password), std::strlen(password), header, strength);
}

bool HeaderMatches(const EntryPlan& plan, const uint8_t* header, const ZipAesRecord& aes) {
  if (!plan.aesStrength) return header[EncryptionHeaderSize - 1] == PasswordCheckByte(plan);
  return std::memcmp(aes.verifier, header + AesSaltSize(plan.aesStrength), AesVerifierSize) == 0;
}

bool MethodSupported(const EntryPlan& plan) {
  uint16_t method = plan.header.method;
  return method == MethodStored || method == MethodDeflated || method == MethodLzma || method == MethodZstd;
}

uint64_t DecoderMemoryOf(const EntryPlan& plan) {
  // Beside the window: the library's context and buffers (about 350 KiB for Zstandard's).
  constexpr uint64_t LibraryMemory = uint64_t{1} << 20;
  uint16_t method = plan.header.method;
  if (method != MethodLzma && method != MethodZstd) return 0;
  return std::min(plan.uncompressedSize, LargestWindow) + LibraryMemory;
}

bool IsFolderPlan(const EntryPlan& plan) {
  size_t length = std::strlen(plan.name);
  return length > 0 && IsSeparator(plan.name[length - 1]);
}

bool MakesLink(const EntryPlan& plan) {
  return plan.hasUnixMode && (plan.unixMode & UnixTypeBits) == UnixLinkType && UnixAttributesSupported();
}

uint16_t FileModeOf(const EntryPlan& plan) { return plan.hasUnixMode && UnixAttributesSupported() ? plan.unixMode : DefaultFileMode(); }

void MakeAnsiPath() { OemToAnsi(CurrentEntry.EntryPath, CurrentEntry.EntryPathAnsi); }

namespace {
// The index's parts as ranges, each ending where the next begins; false where one does not lie
// behind the one before and inside the entry, or begins off an output buffer's boundary.
bool ReadIndexRanges(const uint8_t* index, const EntryPlan& plan, SplitRangeRecord* ranges) {
  uint64_t compressedEnd = DecodedDataSize(plan), uncompressedEnd = plan.uncompressedSize;
  for (uint32_t i = 0; i < plan.splitParts; i++) {
    SplitPartRecord p = ReadSplitPart(index, i);
    ranges[i] = {p.compressed, compressedEnd, p.uncompressed, uncompressedEnd, p.crc};
    bool first = i == 0;
    bool behind = first ? p.compressed == 0 && p.uncompressed == 0
                        : p.compressed > ranges[i - 1].compressedBegin && p.uncompressed > ranges[i - 1].uncompressedBegin;
    if (!behind || p.compressed >= compressedEnd || p.uncompressed >= uncompressedEnd || p.uncompressed % OutputBufferSize != 0)
      return false;
    if (!first) {
      ranges[i - 1].compressedEnd = p.compressed;
      ranges[i - 1].uncompressedEnd = p.uncompressed;
    }
  }
  return true;
}
}  // namespace

uint32_t ReadSplitRanges(const uint8_t* record, const EntryPlan& plan, uint32_t most, SplitRangeRecord* ranges, bool* crcs) {
  bool traditional = plan.encrypted && !plan.aesStrength;
  if (plan.splitParts < 2 || most < 2 || plan.header.method != MethodDeflated || traditional) return 0;
  const uint8_t* index = record + plan.splitIndexAt;
  *crcs = index[1] & SplitPartCrcs;
  SplitRangeRecord parts[MostSplitParts];
  if (!ReadIndexRanges(index, plan, parts)) return 0;
  // Whole parts into ranges of about the same plain size each.
  uint32_t count = 0;
  for (uint32_t i = 0; i < plan.splitParts; i++) {
    uint64_t target = plan.uncompressedSize / most * count;
    if (i == 0 || (count < most && parts[i].uncompressedBegin >= target)) {
      ranges[count++] = parts[i];
      continue;
    }
    SplitRangeRecord& r = ranges[count - 1];
    r.crc = CrcCombine(r.crc, parts[i].crc, parts[i].uncompressedEnd - parts[i].uncompressedBegin);
    r.compressedEnd = parts[i].compressedEnd;
    r.uncompressedEnd = parts[i].uncompressedEnd;
  }
  return count;
}
