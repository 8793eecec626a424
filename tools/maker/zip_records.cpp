/*
 * Converts between entries and the bytes of ZIP records, and holds the helpers for extra fields,
 * raw deflate data and bounded reads. Writers append to a buffer that the caller owns. Both
 * headers share AppendCommonFields, which states the lengths of the name and extra field; the
 * caller must then append exactly those bytes. The local header and the descriptor take their
 * ZIP64 form from localZip64, so it must not change between the two, whereas the central record
 * decides field by field from the values.
 */
#include "maker/zip_records.h"

#include <zlib.h>

namespace {
// The method itself: an AES entry's is in its AES extra block.
uint16_t RealMethod(const ZipEntry& e) {
  // An AES entry whose block is absent or cut off keeps MethodAes as its answer.
  AesExtraRecord aes{};
  return e.method == MethodAes && FindAesExtra(e.centralExtra, aes) == AesExtraFound::Whole ? aes.method : e.method;
}

// Stored entries need version 1.0; deflate, encryption and folders 2.0; ZIP64 fields 4.5; AES
// 5.1; LZMA and Zstandard 6.3. Nothing written needs more, whatever the input announced.
uint16_t VersionNeeded(const ZipEntry& e) {
  // Tested from the highest version down, so the first match is enough: an AES entry holding
  // Zstandard data gets 6.3, and one holding deflated data gets 5.1 even with ZIP64 fields.
  uint16_t method = RealMethod(e);
  if (method == MethodLzma || method == MethodZstd) return LzmaZstdVersionNeeded;
  if (e.method == MethodAes) return AesVersionNeeded;
  if (UsesZip64(e)) return Zip64Version;
  return e.method == MethodDeflated || (e.flags & FlagEncrypted) || IsFolder(e) ? 20 : 10;
}

void AppendBytes(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }

// The saturated value sends a reader to the ZIP64 block. CentralZip64Block uses the same test, so
// a marker and its value appear together.
uint32_t Field32(uint64_t value) { return NeedsZip64(value) ? Saturated32 : static_cast<uint32_t>(value); }

// The fields from "version needed" to "extra field length" that both headers share.
void AppendCommonFields(Bytes& out, const ZipEntry& e, uint32_t compressedField, uint32_t uncompressedField,
                        size_t extraLength) {
  // The length field has 16 bits; a larger sum would be cut and misplace all that follows the
  // header.
  if (extraLength > 0xFFFF) throw Refusal(Named(e) + "its extra field leaves no room for the ZIP64 block (65,535 bytes at most)");
  Append16(out, VersionNeeded(e));
  Append16(out, e.flags);
  Append16(out, e.method);
  Append16(out, e.time);
  Append16(out, e.date);
  Append32(out, e.crc);
  Append32(out, compressedField);
  Append32(out, uncompressedField);
  Append16(out, static_cast<uint32_t>(e.name.size()));
  Append16(out, static_cast<uint32_t>(extraLength));
}

// The central record's ZIP64 block: the values of the saturated fields, in their fixed order.
Bytes CentralZip64Block(const ZipEntry& e) {
  bool u = NeedsZip64(e.uncompressedSize), c = NeedsZip64(e.compressedSize), o = NeedsZip64(e.localOffset);
  Bytes block;
  if (u || c || o) {
    Append16(block, Zip64ExtraTag);
    // Counts the values, not the block's own 4-byte head: with only the offset saturated it says
    // 8, and the block takes 12 bytes.
    Append16(block, 8 * (u + c + o));
  }
  if (u) Append64(block, e.uncompressedSize);
  if (c) Append64(block, e.compressedSize);
  if (o) Append64(block, e.localOffset);
  return block;
}
}  // namespace

namespace {
// The position is checked first, so the subtraction cannot wrap, and at + width, which could
// overflow, is never formed. In 10 bytes, a 4-byte field at 8 is refused because only 2 remain.
const uint8_t* FieldAt(const Bytes& b, uint64_t at, uint64_t width) {
  if (at > b.size() || width > b.size() - at) throw Refusal("the archive is damaged (a record runs past the end of the file)");
  return b.data() + at;
}
}  // namespace

uint32_t Get16(const Bytes& b, uint64_t at) { return Read16(FieldAt(b, at, 2)); }
uint32_t Get32(const Bytes& b, uint64_t at) { return Read32(FieldAt(b, at, 4)); }
uint64_t Get64(const Bytes& b, uint64_t at) { return Read64(FieldAt(b, at, 8)); }

// Keeps the low 16 bits and drops the rest, so callers must bound or saturate the value first.
void Append16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Append32(Bytes& b, uint32_t v) {
  Append16(b, v & 0xFFFF);
  Append16(b, v >> 16);
}
void Append64(Bytes& b, uint64_t v) {
  Append32(b, static_cast<uint32_t>(v));
  Append32(b, static_cast<uint32_t>(v >> 32));
}

// The callback gets the position of a block's data; its tag and length stand in the 4 bytes
// before, hence at - 4. If the field does not divide cleanly into blocks, the result is empty,
// dropping even the blocks already kept.
Bytes ExtraWithout(const Bytes& extra, uint16_t tag) {
  Bytes kept;
  bool whole = ForEachExtraBlock(extra, [&](uint16_t blockTag, size_t at, size_t length) {
    if (blockTag != tag) kept.insert(kept.end(), extra.begin() + at - 4, extra.begin() + at + length);
  });
  return whole ? kept : Bytes{};
}

// The first AES block decides, even when it is cut off; later ones are not looked at.
AesExtraFound FindAesExtra(const Bytes& extra, AesExtraRecord& aes) {
  AesExtraFound found = AesExtraFound::None;
  ForEachExtraBlock(extra, [&](uint16_t tag, size_t at, size_t length) {
    if (tag != AesExtraTag || found != AesExtraFound::None) return;
    found = ReadAesExtra(extra.data() + at, static_cast<uint32_t>(length), aes) ? AesExtraFound::Whole : AesExtraFound::CutOff;
  });
  return found;
}

bool IsFolder(const ZipEntry& e) { return !e.name.empty() && e.name.back() == '/'; }

std::string Named(const ZipEntry& e) { return "entry \"" + e.name + "\": "; }

void CheckNameLength(const ZipEntry& e) {
  if (e.name.size() >= 260) throw Refusal(Named(e) + "its name is longer than the 259 bytes that the self-extractor can write");
}

void CheckLinkTargetLength(const ZipEntry& e, uint64_t length) {
  if (length >= 260)
    throw Refusal(Named(e) + "its link target is longer than the 259 bytes that the self-extractor can write");
}

Bytes Deflated(const Bytes& data) {
  z_stream z{};
  // Negative window bits give a raw deflate stream without zlib's header and checksum, which is
  // the form a ZIP entry holds.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  // The bound depends on the settings above, so it is asked after them. A buffer of that size lets
  // a single deflate call with Z_FINISH complete.
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

bool Inflated(const Bytes& data, uint64_t size, Bytes& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  // The spare byte exposes a stream that yields too much: with size 5, a stream of 6 bytes ends
  // with total_out at 6 and is refused. It also gives inflate a buffer when size is 0.
  out.assign(size + 1, 0);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  bool ended = inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == size;
  inflateEnd(&z);
  // Past the setup, `out` has `size` bytes even on failure, so only the returned value tells
  // whether they are good.
  out.resize(size);
  return ended;
}

// The CRC-32 covers everything behind it, so that part is built first. A 3-byte target makes it 13
// bytes; the length field then says 17, counting the CRC, and the whole block takes 21.
Bytes UnixExtraBlock(uint16_t mode, const std::string& linkTarget) {
  Bytes rest;
  Append16(rest, mode);
  Append32(rest, static_cast<uint32_t>(linkTarget.size()));
  Append16(rest, 0);
  Append16(rest, 0);
  rest.insert(rest.end(), linkTarget.begin(), linkTarget.end());
  Bytes block;
  Append16(block, UnixExtraTag);
  Append16(block, static_cast<uint32_t>(4 + rest.size()));
  Append32(block, static_cast<uint32_t>(crc32(0, rest.data(), static_cast<uInt>(rest.size()))));
  AppendBytes(block, rest);
  return block;
}

void AppendLocalHeader(Bytes& out, const ZipEntry& e) {
  Bytes zip64;
  // Both sizes go in, however small, so the block takes 20 bytes regardless of the values. A
  // header written again with the final sizes thus keeps its length, provided the name, localExtra
  // and localZip64 stay as they were.
  if (e.localZip64) {
    Append16(zip64, Zip64ExtraTag);
    Append16(zip64, 16);
    Append64(zip64, e.uncompressedSize);
    Append64(zip64, e.compressedSize);
  }
  uint32_t compressed = e.localZip64 ? Saturated32 : static_cast<uint32_t>(e.compressedSize);
  uint32_t uncompressed = e.localZip64 ? Saturated32 : static_cast<uint32_t>(e.uncompressedSize);
  Append32(out, LocalHeaderSignature);
  AppendCommonFields(out, e, compressed, uncompressed, zip64.size() + e.localExtra.size());
  out.insert(out.end(), e.name.begin(), e.name.end());
  AppendBytes(out, zip64);
  AppendBytes(out, e.localExtra);
}

// With its signature, as the stub skips it: 16 bytes, 24 where the local header has ZIP64 sizes.
void AppendDescriptor(Bytes& out, const ZipEntry& e) {
  Append32(out, DescriptorSignature);
  Append32(out, e.crc);
  if (e.localZip64) {
    // Compressed size first here, the reverse of the ZIP64 extra block's order.
    Append64(out, e.compressedSize);
    Append64(out, e.uncompressedSize);
    return;
  }
  Append32(out, static_cast<uint32_t>(e.compressedSize));
  Append32(out, static_cast<uint32_t>(e.uncompressedSize));
}

void AppendCentralRecord(Bytes& out, const ZipEntry& e) {
  // Built before the common fields because its length is part of the extra field length they
  // state.
  Bytes zip64 = CentralZip64Block(e);
  Append32(out, CentralRecordSignature);
  Append16(out, e.madeBy);
  AppendCommonFields(out, e, Field32(e.compressedSize), Field32(e.uncompressedSize), zip64.size() + e.centralExtra.size());
  Append16(out, static_cast<uint32_t>(e.comment.size()));
  Append16(out, 0);  // the disk it starts on
  Append16(out, e.internalAttributes);
  Append32(out, e.externalAttributes);
  Append32(out, Field32(e.localOffset));
  out.insert(out.end(), e.name.begin(), e.name.end());
  AppendBytes(out, zip64);
  AppendBytes(out, e.centralExtra);
  AppendBytes(out, e.comment);
}

// `at` is the file offset of the buffer's first byte, so at + out.size() is where the next record
// lands, whatever the buffer already holds. Returned is the offset of the ordinary end record,
// behind any ZIP64 records.
uint64_t AppendEndRecords(Bytes& out, uint64_t at, uint64_t entries, uint64_t directorySize, uint64_t directoryOffset,
                          const Bytes& comment) {
  // Exactly 65,535 entries already need ZIP64, since that count equals the marker.
  bool zip64 = entries >= Saturated16 || NeedsZip64(directorySize) || NeedsZip64(directoryOffset);
  if (zip64) {
    // Taken before the record is appended, because the locator must point at its signature.
    uint64_t zip64End = at + out.size();
    Append32(out, Zip64EndSignature);
    Append64(out, Zip64EndRecordSize - 12);  // the record's size after this field
    Append16(out, 3 << 8 | Zip64Version);    // made by: Unix
    Append16(out, Zip64Version);
    Append32(out, 0);  // this disk
    Append32(out, 0);  // the disk where the directory starts
    Append64(out, entries);
    Append64(out, entries);
    Append64(out, directorySize);
    Append64(out, directoryOffset);
    // The locator has to stand directly in front of the end record, where ReadZip64End looks for
    // it.
    Append32(out, Zip64LocatorSignature);
    Append32(out, 0);  // the disk of the ZIP64 end record
    Append64(out, zip64End);
    Append32(out, 1);  // disks in all
  }
  uint64_t endRecord = at + out.size();
  uint32_t count = entries >= Saturated16 ? Saturated16 : static_cast<uint32_t>(entries);
  Append32(out, EndRecordSignature);
  Append16(out, 0);
  Append16(out, 0);
  Append16(out, count);
  Append16(out, count);
  Append32(out, Field32(directorySize));
  Append32(out, Field32(directoryOffset));
  Append16(out, static_cast<uint32_t>(comment.size()));
  AppendBytes(out, comment);
  return endRecord;
}
