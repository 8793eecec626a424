#include "maker/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <initializer_list>

#include "codecs/lzma_decoder.h"
#include "codecs/zstd_decoder.h"

namespace {
constexpr size_t CopyPiece = 1 << 20;
// A deflated link target of 259 bytes at most takes far fewer.
constexpr uint64_t LongestStoredTarget = 65536;

struct EndRecord {
  uint64_t count, directory, directorySize, statedDirectory;
  Bytes comment;
};

bool SignatureIs(const InputFile& in, uint64_t at, uint32_t signature) {
  uint8_t bytes[4];
  return at <= in.size && in.size - at >= 4 && ReadSome(in, at, bytes, 4) == 4 && SignatureAt(bytes) == signature;
}
const std::string Damaged = " (the archive is damaged)";

// A ZIP64 end record, where its locator stands in front of the end record: it counts the
// entries and places the directory in place of the saturated fields. It is looked for in front
// of the locator (an archive behind a prefix whose offsets were not moved) and where the locator
// points.
bool ReadZip64End(const InputFile& in, uint64_t end, EndRecord& r, uint64_t& directoryEnd) {
  if (end < Zip64LocatorSize || !SignatureIs(in, end - Zip64LocatorSize, Zip64LocatorSignature)) return false;
  uint64_t locator = end - Zip64LocatorSize, stated = Get64(ReadAt(in, locator + 8, 8), 0);
  if (stated > in.size || in.size - stated < Zip64EndRecordSize)
    throw Refusal("the archive's ZIP64 end-record locator points outside the file" + Damaged);
  for (uint64_t at : {locator - std::min(locator, uint64_t{Zip64EndRecordSize}), stated}) {
    if (at + Zip64EndRecordSize > locator || !SignatureIs(in, at, Zip64EndSignature)) continue;
    Bytes record = ReadAt(in, at, Zip64EndRecordSize);
    r.count = Get64(record, 32);
    r.directorySize = Get64(record, 40);
    r.statedDirectory = Get64(record, 48);
    directoryEnd = at;
    return true;
  }
  throw Refusal("the archive's ZIP64 end record is missing");
}

// The record at `end` (in `tail`, which begins at `tailAt`), if it is one: the directory it
// announces begins with a central record.
bool ReadEndRecord(const InputFile& in, const Bytes& tail, uint64_t tailAt, uint64_t end, EndRecord& r) {
  uint64_t e = end - tailAt;
  r.count = Get16(tail, e + 10);
  r.directorySize = Get32(tail, e + 12);
  r.statedDirectory = Get32(tail, e + 16);
  uint64_t directoryEnd = end;
  bool zip64 = ReadZip64End(in, end, r, directoryEnd);
  if (r.directorySize > directoryEnd) return false;
  r.directory = directoryEnd - r.directorySize;
  if (r.count > 0 ? !SignatureIs(in, r.directory, CentralRecordSignature) : r.directorySize != 0) return false;
  if (Get16(tail, e + 4) != 0 || Get16(tail, e + 6) != 0 || (!zip64 && Get16(tail, e + 8) != r.count))
    throw Refusal("archives that span several disks are not supported");
  // A comment that claims more bytes than follow ends with the file; bytes behind it are dropped.
  uint64_t commentEnd = std::min<uint64_t>(tail.size(), e + EndRecordSize + Get16(tail, e + 20));
  r.comment.assign(tail.begin() + e + EndRecordSize, tail.begin() + commentEnd);
  return true;
}

// Found from the end backwards, as other readers do; junk behind the record does not matter.
EndRecord FindEndRecord(const InputFile& in) {
  const char* missing = "not a ZIP archive (no end-of-central-directory record)";
  if (in.size < EndRecordSize) throw Refusal(missing);
  uint64_t lowest = in.size > EndRecordSize + 65535 ? in.size - EndRecordSize - 65535 : 0;
  Bytes tail = ReadAt(in, lowest, in.size - lowest);
  EndRecord r;
  for (uint64_t at = in.size - EndRecordSize;; at--) {
    if (Get32(tail, at - lowest) == EndRecordSignature && ReadEndRecord(in, tail, lowest, at, r)) break;
    if (at == lowest) throw Refusal(missing);
  }
  if (r.count > 0xFFFF) throw Refusal("the archive has more than 65,535 entries (ZIP64), which the self-extractor cannot read");
  return r;
}

struct Zip64Field {
  uint64_t* value;
  bool saturated;
};

// The values of a ZIP64 extra block for the fields that are saturated, in their fixed order (a
// saturated disk number takes 4 bytes). Refused: a block missing or too short for them, and one
// that holds more, values for fields that are not saturated.
void ApplyZip64Extra(const ZipEntry& e, const Bytes& extra, std::initializer_list<Zip64Field> fields, bool diskSaturated,
                     const std::string& field) {
  size_t wanted = diskSaturated ? 4 : 0, at = 0, length = 0;
  for (const Zip64Field& f : fields) wanted += f.saturated ? 8 : 0;
  bool present = false;
  ForEachExtraBlock(extra, [&](uint16_t tag, size_t blockAt, size_t blockLength) {
    if (tag != Zip64ExtraTag || present) return;
    present = true;
    at = blockAt;
    length = blockLength;
  });
  if (wanted > 0 && !present) throw Refusal(Named(e) + "a size or offset is missing from its " + field + " ZIP64 extra field");
  if (length < wanted) throw Refusal(Named(e) + "its " + field + " ZIP64 extra field is short" + Damaged);
  if (length > wanted)
    throw Refusal(Named(e) + "its " + field + " ZIP64 extra field holds a value whose 32-bit field is not 0xFFFFFFFF" +
                  Damaged);
  for (const Zip64Field& f : fields)
    if (f.saturated) {
      *f.value = Get64(extra, at);
      at += 8;
    }
}

// A valid Unicode path field replaces a name in another encoding, as ZIP tools list it.
void ApplyUnicodePath(ZipEntry& e, const Bytes& extra) {
  uLong nameCrc = crc32(0, reinterpret_cast<const Bytef*>(e.name.data()), static_cast<uInt>(e.name.size()));
  ForEachExtraBlock(extra, [&](uint16_t tag, size_t at, size_t length) {
    if (tag != UnicodePathTag || length < 5 || extra[at] != 1 || Get32(extra, at + 1) != nameCrc) return;
    e.name.assign(extra.begin() + at + 5, extra.begin() + at + length);
    e.flags |= FlagUtf8;
  });
}

enum : uint16_t { UnixTypeBits = 0170000, UnixFile = 0100000, UnixFolder = 0040000, UnixLink = 0120000 };

// The Unix mode of an entry made on Unix, else 0.
uint16_t UnixMode(const ZipEntry& e) { return (e.madeBy >> 8) == 3 ? static_cast<uint16_t>(e.externalAttributes >> 16) : 0; }

bool MarkedAsFolder(const ZipEntry& e) { return (e.externalAttributes & 0x10) || (UnixMode(e) & UnixTypeBits) == UnixFolder; }

std::string MethodName(uint16_t method) {
  switch (method) {
    case 9: return "Deflate64";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 93: return "Zstandard";
    case 95: return "XZ";
    case 98: return "PPMd";
    default: return "method " + std::to_string(method);
  }
}

void CheckMethod(const ZipEntry& e, uint16_t method) {
  if (method != MethodStored && method != MethodDeflated && method != MethodLzma && method != MethodZstd)
    throw Refusal(Named(e) + MethodName(method) +
                  " compression is not supported by the self-extractor (only stored, deflate, LZMA and Zstandard)");
}

// An AES entry's block in the directory's extra field names its strength and real method, and
// its data hold the salt, the password verifier and the authentication code.
void CheckAesEntry(const ZipEntry& e) {
  AesExtraRecord aes{};
  switch (FindAesExtra(e.centralExtra, aes)) {
    case AesExtraFound::None: throw Refusal(Named(e) + "it is AES-encrypted (method 99) but has no AES extra field" + Damaged);
    case AesExtraFound::CutOff: throw Refusal(Named(e) + "its AES extra field is cut off" + Damaged);
    case AesExtraFound::Whole: break;
  }
  if (aes.vendorId != AesVendorId || (aes.vendorVersion != AesVendorAe1 && aes.vendorVersion != AesVendorAe2))
    throw Refusal(Named(e) + "its AES extra field is of an unknown kind (vendor version " + std::to_string(aes.vendorVersion) + ")");
  if (AesKeySize(aes.strength) == 0) throw Refusal(Named(e) + "its AES strength " + std::to_string(aes.strength) + " is unknown");
  CheckMethod(e, aes.method);
  if (!(e.flags & FlagEncrypted)) throw Refusal(Named(e) + "it is AES-encrypted (method 99) but not marked as encrypted" + Damaged);
  if (e.compressedSize < AesSaltSize(aes.strength) + AesVerifierSize)
    throw Refusal(Named(e) + "its AES salt and password verifier are cut off" + Damaged);
  if (e.compressedSize < AesOverhead(aes.strength)) throw Refusal(Named(e) + "its AES authentication code is cut off" + Damaged);
}

void CheckReadable(const ZipEntry& e) {
  if (e.flags & FlagStrongEncryption) throw Refusal(Named(e) + "strong encryption is not supported by the self-extractor");
  if (e.method == MethodAes) CheckAesEntry(e);
  else CheckMethod(e, e.method);
  CheckNameLength(e);
  if ((e.flags & FlagEncrypted) && e.method != MethodAes && e.compressedSize < EncryptionHeaderSize)
    throw Refusal(Named(e) + "its encrypted data are shorter than their 12-byte header" + Damaged);
}

// The local header's extra field as the input has it, less the blocks that describe the entry
// otherwise than the directory does (sizes, name, Unix modes, AES); a damaged field is dropped.
// An AES entry's block is the directory's, first, where the stub reads it (the Unix block
// goes in front of it).
Bytes LocalExtraField(const Bytes& inputExtra, const ZipEntry& e) {
  Bytes kept = inputExtra;
  for (uint16_t tag : {Zip64ExtraTag, UnicodePathTag, UnixExtraTag, AesExtraTag}) kept = ExtraWithout(kept, tag);
  bool taken = e.method != MethodAes;
  ForEachExtraBlock(e.centralExtra, [&](uint16_t tag, size_t at, size_t length) {
    if (tag != AesExtraTag || taken || kept.size() + 4 + length > 0xFFFF) return;
    kept.insert(kept.begin(), e.centralExtra.begin() + at - 4, e.centralExtra.begin() + at + length);
    taken = true;
  });
  return kept;
}

// Decoded by the stub's own decoders: false where the stream is not one of `size` bytes.
template <class Record, class Decode, class End>
bool StreamDecoded(Record& decoder, Decode decode, End end, const Bytes& stored, uint64_t size, Bytes& out) {
  out.assign(size, 0);
  StreamBuffers io{stored.data(), stored.size(), out.data(), out.size()};
  bool ended = decode(decoder, io) == StreamResult::Ended;
  end(decoder);
  return ended;
}

bool Decoded(const ZipEntry& e, const Bytes& stored, Bytes& out) {
  LzmaDecoderRecord lzma;
  ZstdDecoderRecord zstd;
  switch (e.method) {
    case MethodDeflated: return Inflated(stored, e.uncompressedSize, out);
    case MethodLzma:
      LzmaDecoderStart(lzma, stored.size(), e.uncompressedSize, e.flags & FlagLzmaEndMarker, nullptr);
      return StreamDecoded(lzma, LzmaDecode, LzmaDecoderEnd, stored, e.uncompressedSize, out);
    case MethodZstd:
      ZstdDecoderStart(zstd, stored.size(), e.uncompressedSize, nullptr);
      return StreamDecoded(zstd, ZstdDecode, ZstdDecoderEnd, stored, e.uncompressedSize, out);
    default: out = stored; return true;
  }
}

// A link stores its target as its data.
std::string LinkTarget(const InputFile& in, const ZipEntry& e) {
  if (e.flags & FlagEncrypted) throw Refusal(Named(e) + "an encrypted symbolic link, whose target the maker cannot read");
  CheckLinkTargetLength(e, e.uncompressedSize);
  const std::string damaged = Named(e) + "its link target does not match its CRC-32" + Damaged;
  if (e.compressedSize > LongestStoredTarget) throw Refusal(damaged);
  Bytes stored = ReadAt(in, e.dataOffset, e.compressedSize), target;
  if (!Decoded(e, stored, target) || target.size() != e.uncompressedSize ||
      crc32(0, target.data(), static_cast<uInt>(target.size())) != e.crc)
    throw Refusal(damaged);
  return std::string(target.begin(), target.end());
}

// The mode of a file, folder or link made on Unix, and a link's target, go first in the local
// extra field, where the stub reads them; other modes (devices, none at all) are left out.
void AddUnixField(const InputFile& in, ZipEntry& e) {
  uint16_t mode = UnixMode(e), type = mode & UnixTypeBits;
  if (type != UnixFile && type != UnixFolder && type != UnixLink) return;
  e.isLink = type == UnixLink;
  if (e.isLink) e.linkTarget = LinkTarget(in, e);
  Bytes field = UnixExtraBlock(mode, e.linkTarget);
  if (field.size() + e.localExtra.size() <= 0xFFFF) field.insert(field.end(), e.localExtra.begin(), e.localExtra.end());
  e.localExtra = field;
}

// The entry's data in the input: behind its own local header, in front of the directory. Where
// the local header gives sizes (flag bit 3 clear) and either record states them in ZIP64 form,
// they must be the directory's.
void PlaceData(const InputFile& in, ZipEntry& e, int64_t local, uint64_t directory, bool centralZip64) {
  if (local < 0 || static_cast<uint64_t>(local) + LocalHeaderSize > directory ||
      !SignatureIs(in, static_cast<uint64_t>(local), LocalHeaderSignature))
    throw Refusal(Named(e) + "its local header is missing" + Damaged);
  Bytes header = ReadAt(in, local, LocalHeaderSize);
  uint64_t nameLength = Get16(header, 26), extraLength = Get16(header, 28);
  uint64_t extraAt = local + LocalHeaderSize + nameLength;
  e.dataOffset = extraAt + extraLength;
  if (e.dataOffset > directory || e.compressedSize > directory - e.dataOffset)
    throw Refusal(Named(e) + "its data lie outside the archive" + Damaged);
  Bytes extra = ReadAt(in, extraAt, extraLength);
  uint64_t compressed = Get32(header, 18), uncompressed = Get32(header, 22);
  bool localZip64 = compressed == Saturated32 || uncompressed == Saturated32;
  ApplyZip64Extra(e, extra, {{&uncompressed, uncompressed == Saturated32}, {&compressed, compressed == Saturated32}},
                  false, "local");
  if (!(Get16(header, 6) & FlagDescriptor) && (localZip64 || centralZip64) &&
      (compressed != e.compressedSize || uncompressed != e.uncompressedSize))
    throw Refusal(Named(e) + "the sizes in its local header are not those of the central directory" + Damaged);
  e.localExtra = LocalExtraField(extra, e);
}

// The record at `at` of the directory, which ends at `end`; its length and its local header's
// offset as stated.
ZipEntry ReadCentralRecord(const InputFile& in, uint64_t at, uint64_t end, uint64_t& length, uint64_t& localOffset,
                           bool& zip64Sizes) {
  const char* damaged = "the archive's central directory is damaged";
  if (at > end || end - at < CentralRecordSize || !SignatureIs(in, at, CentralRecordSignature)) throw Refusal(damaged);
  Bytes record = ReadAt(in, at, CentralRecordSize);
  ZipEntry e;
  e.madeBy = Get16(record, 4);
  e.flags = Get16(record, 8);
  e.method = Get16(record, 10);
  e.time = Get16(record, 12);
  e.date = Get16(record, 14);
  e.crc = Get32(record, 16);
  e.compressedSize = Get32(record, 20);
  e.uncompressedSize = Get32(record, 24);
  uint64_t nameLength = Get16(record, 28), extraLength = Get16(record, 30), commentLength = Get16(record, 32);
  e.internalAttributes = Get16(record, 36);
  e.externalAttributes = Get32(record, 38);
  localOffset = Get32(record, 42);
  length = CentralRecordSize + nameLength + extraLength + commentLength;
  if (end - at < length) throw Refusal(damaged);
  Bytes rest = ReadAt(in, at + CentralRecordSize, length - CentralRecordSize);
  e.name.assign(rest.begin(), rest.begin() + nameLength);
  Bytes extra(rest.begin() + nameLength, rest.begin() + nameLength + extraLength);
  e.comment.assign(rest.begin() + nameLength + extraLength, rest.end());
  zip64Sizes = e.uncompressedSize == Saturated32 || e.compressedSize == Saturated32;
  ApplyZip64Extra(e, extra,
                  {{&e.uncompressedSize, e.uncompressedSize == Saturated32},
                   {&e.compressedSize, e.compressedSize == Saturated32},
                   {&localOffset, localOffset == Saturated32}},
                  Get16(record, 34) == Saturated16, "central");
  ApplyUnicodePath(e, extra);
  e.centralExtra = ExtraWithout(ExtraWithout(extra, Zip64ExtraTag), UnicodePathTag);
  if (MarkedAsFolder(e) && !IsFolder(e)) e.name += '/';
  return e;
}

struct Span {
  uint64_t from, to;
  const ZipEntry* entry;
};

void RefuseOverlaps(std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
  for (size_t i = 1; i < spans.size(); i++)
    if (spans[i].from < spans[i - 1].to)
      throw Refusal(Named(*spans[i].entry) + "its data overlap those of \"" + spans[i - 1].entry->name + "\"" + Damaged);
}

// Where the copy will end and what it unpacks to, so that a stub without 64-bit parameters is
// told before anything is copied.
void CheckReach(const ZipArchive& archive, const ArchiveWriter& w) {
  if (w.WideStub()) return;
  uint64_t position = w.End(), directory = 0, total = 0;
  for (const ZipEntry& e : archive.entries) {
    if (NeedsZip64(e.uncompressedSize) || NeedsZip64(e.compressedSize)) w.RequireWideStub(Named(e) + "it holds 4 GiB or more");
    position += LocalHeaderSize + e.name.size() + e.localExtra.size() + e.compressedSize;
    if (e.flags & FlagDescriptor) position += DescriptorSize;
    directory += CentralRecordSize + e.name.size() + e.centralExtra.size() + e.comment.size();
    total += e.uncompressedSize;
  }
  if (NeedsZip64(total)) w.RequireWideStub("the archive unpacks to 4 GiB or more");
  if (NeedsZip64(position + directory)) w.RequireWideStub("the self-extractor comes to 4 GiB or more");
}
}  // namespace

ZipArchive ReadZipArchive(const InputFile& in) {
  EndRecord end = FindEndRecord(in);
  // An archive behind a prefix, with its offsets adjusted or not: the distance between where
  // the directory stands and where the end record says it does applies to every offset.
  int64_t shift = static_cast<int64_t>(end.directory) - static_cast<int64_t>(end.statedDirectory);
  ZipArchive archive;
  archive.comment = end.comment;
  std::vector<uint64_t> locals;
  uint64_t at = end.directory, directoryEnd = end.directory + end.directorySize;
  for (uint64_t i = 0; i < end.count; i++) {
    uint64_t length, localOffset;
    bool zip64Sizes;
    ZipEntry e = ReadCentralRecord(in, at, directoryEnd, length, localOffset, zip64Sizes);
    CheckReadable(e);
    int64_t local = static_cast<int64_t>(localOffset) + shift;
    PlaceData(in, e, local, end.directory, zip64Sizes);
    AddUnixField(in, e);
    archive.entries.push_back(std::move(e));
    locals.push_back(static_cast<uint64_t>(local));
    at += length;
  }
  if (at != directoryEnd) throw Refusal("the archive's central directory is damaged");
  std::vector<Span> spans;
  for (size_t i = 0; i < locals.size(); i++) {
    const ZipEntry& e = archive.entries[i];
    spans.push_back({locals[i], e.dataOffset + e.compressedSize, &e});
  }
  RefuseOverlaps(spans);
  return archive;
}

// Holes of the input are not read: their zeros go on as zeros (and stay holes in the output).
void WriteForStub(const InputFile& in, const ZipArchive& archive, ArchiveWriter& w) {
  CheckReach(archive, w);
  Bytes piece(CopyPiece), zeros(CopyPiece);
  for (ZipEntry e : archive.entries) {
    uint64_t end = e.dataOffset + e.compressedSize;  // as the input holds them: an encryption adds to them
    w.BeginEntry(e);
    for (uint64_t at = e.dataOffset; at < end;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(CopyPiece, end - at));
      uint64_t hole = HoleEnd(in.fd, at, end) - at;
      if (hole > 0) {
        n = static_cast<size_t>(std::min<uint64_t>(n, hole));
        w.WriteEntryBytes(zeros.data(), n);
      } else {
        if (ReadSome(in, at, piece.data(), n) != n) throw Refusal("cannot read " + in.path + ": it became shorter");
        w.WriteEntryBytes(piece.data(), n);
      }
      at += n;
    }
    w.FinishEntry(e);
  }
}
