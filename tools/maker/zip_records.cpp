#include "maker/zip_records.h"

#include <zlib.h>

namespace {
// Stored entries need version 1.0; deflate, encryption and folders 2.0; AES 5.1. Nothing
// written needs more, whatever the input announced (ZIP64 is never written).
uint16_t VersionNeeded(const ZipEntry& e) {
  if (e.method == MethodAes) return AesVersionNeeded;
  return e.method == MethodDeflated || (e.flags & FlagEncrypted) || IsFolder(e) ? 20 : 10;
}

void AppendBytes(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }

// The fields from "version needed" to "extra field length" that both headers share.
void AppendCommonFields(Bytes& out, const ZipEntry& e, const Bytes& extra) {
  Append16(out, VersionNeeded(e));
  Append16(out, e.flags);
  Append16(out, e.method);
  Append16(out, e.time);
  Append16(out, e.date);
  Append32(out, e.crc);
  Append32(out, static_cast<uint32_t>(e.compressedSize));
  Append32(out, static_cast<uint32_t>(e.uncompressedSize));
  Append16(out, static_cast<uint32_t>(e.name.size()));
  Append16(out, static_cast<uint32_t>(extra.size()));
}
}  // namespace

uint32_t Get16(const Bytes& b, uint64_t at) {
  if (at + 2 > b.size()) throw Refusal("the archive is damaged (a record runs past the end of the file)");
  return b[at] | b[at + 1] << 8;
}
uint32_t Get32(const Bytes& b, uint64_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }
uint64_t Get64(const Bytes& b, uint64_t at) { return Get32(b, at) | static_cast<uint64_t>(Get32(b, at + 4)) << 32; }

void Append16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Append32(Bytes& b, uint32_t v) {
  Append16(b, v & 0xFFFF);
  Append16(b, v >> 16);
}

Bytes ExtraWithout(const Bytes& extra, uint16_t tag) {
  Bytes kept;
  bool whole = ForEachExtraBlock(extra, [&](uint16_t blockTag, size_t at, size_t length) {
    if (blockTag != tag) kept.insert(kept.end(), extra.begin() + at - 4, extra.begin() + at + length);
  });
  return whole ? kept : Bytes{};
}

AesExtraFound FindAesExtra(const Bytes& extra, AesExtraRecord& aes) {
  AesExtraFound found = AesExtraFound::None;
  ForEachExtraBlock(extra, [&](uint16_t tag, size_t at, size_t length) {
    if (tag != AesExtraTag || found != AesExtraFound::None) return;
    found = ReadAesExtra(extra.data() + at, static_cast<uint32_t>(length), aes) ? AesExtraFound::Whole : AesExtraFound::CutOff;
  });
  return found;
}

bool IsFolder(const ZipEntry& e) { return !e.name.empty() && e.name.back() == '/'; }

Bytes Deflated(const Bytes& data) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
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
  out.assign(size + 1, 0);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  bool ended = inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == size;
  inflateEnd(&z);
  out.resize(size);
  return ended;
}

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
  Append32(out, LocalHeaderSignature);
  AppendCommonFields(out, e, e.localExtra);
  out.insert(out.end(), e.name.begin(), e.name.end());
  AppendBytes(out, e.localExtra);
}

// With its signature, as the stub skips it: 16 bytes.
void AppendDescriptor(Bytes& out, const ZipEntry& e) {
  Append32(out, DescriptorSignature);
  Append32(out, e.crc);
  Append32(out, static_cast<uint32_t>(e.compressedSize));
  Append32(out, static_cast<uint32_t>(e.uncompressedSize));
}

void AppendCentralRecord(Bytes& out, const ZipEntry& e, uint32_t localOffset) {
  Append32(out, CentralRecordSignature);
  Append16(out, e.madeBy);
  AppendCommonFields(out, e, e.centralExtra);
  Append16(out, static_cast<uint32_t>(e.comment.size()));
  Append16(out, 0);  // the disk it starts on
  Append16(out, e.internalAttributes);
  Append32(out, e.externalAttributes);
  Append32(out, localOffset);
  out.insert(out.end(), e.name.begin(), e.name.end());
  AppendBytes(out, e.centralExtra);
  AppendBytes(out, e.comment);
}

void AppendEndRecord(Bytes& out, size_t entries, uint32_t directorySize, uint32_t directoryOffset, const Bytes& comment) {
  Append32(out, EndRecordSignature);
  Append16(out, 0);
  Append16(out, 0);
  Append16(out, static_cast<uint32_t>(entries));
  Append16(out, static_cast<uint32_t>(entries));
  Append32(out, directorySize);
  Append32(out, directoryOffset);
  Append16(out, static_cast<uint32_t>(comment.size()));
  AppendBytes(out, comment);
}
