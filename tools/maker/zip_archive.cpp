#include "maker/zip_archive.h"

#include <zlib.h>

#include <algorithm>

namespace {
constexpr uint32_t Saturated32 = 0xFFFFFFFF;
constexpr uint64_t Limit32 = 0xFFFFFFFF;

struct EndRecord {
  uint64_t count, directory, directorySize, statedDirectory;
  Bytes comment;
};

std::string Named(const ZipEntry& e) { return "entry \"" + e.name + "\": "; }
const std::string Damaged = " (the archive is damaged)";

// A ZIP64 end record, where its locator stands in front of the end record: it counts the
// entries and places the directory in place of the saturated fields.
bool ReadZip64End(const Bytes& file, uint64_t end, EndRecord& r, uint64_t& directoryEnd) {
  if (end < 20 || Get32(file, end - 20) != Zip64LocatorSignature) return false;
  for (uint64_t at : {end - 20 - 56, Get64(file, end - 20 + 8)}) {
    if (at >= end - 20 || at + 56 > end - 20 || Get32(file, at) != Zip64EndSignature) continue;
    r.count = Get64(file, at + 32);
    r.directorySize = Get64(file, at + 40);
    r.statedDirectory = Get64(file, at + 48);
    directoryEnd = at;
    return true;
  }
  throw Refusal("the archive's ZIP64 end record is missing");
}

// The record at `end`, if it is one: the directory it announces begins with a central record.
bool ReadEndRecord(const Bytes& file, uint64_t end, EndRecord& r) {
  r.count = Get16(file, end + 10);
  r.directorySize = Get32(file, end + 12);
  r.statedDirectory = Get32(file, end + 16);
  uint64_t directoryEnd = end;
  bool zip64 = ReadZip64End(file, end, r, directoryEnd);
  if (r.directorySize > directoryEnd) return false;
  r.directory = directoryEnd - r.directorySize;
  if (r.count > 0 ? Get32(file, r.directory) != CentralRecordSignature : r.directorySize != 0) return false;
  if (Get16(file, end + 4) != 0 || Get16(file, end + 6) != 0 || (!zip64 && Get16(file, end + 8) != r.count))
    throw Refusal("archives that span several disks are not supported");
  // A comment that claims more bytes than follow ends with the file; bytes behind it are dropped.
  uint64_t commentEnd = std::min<uint64_t>(file.size(), end + 22 + Get16(file, end + 20));
  r.comment.assign(file.begin() + end + 22, file.begin() + commentEnd);
  return true;
}

// Found from the end backwards, as other readers do; junk behind the record does not matter.
EndRecord FindEndRecord(const Bytes& file) {
  const char* missing = "not a ZIP archive (no end-of-central-directory record)";
  if (file.size() < 22) throw Refusal(missing);
  EndRecord r;
  uint64_t lowest = file.size() > 22 + 65535 ? file.size() - 22 - 65535 : 0;
  for (uint64_t at = file.size() - 22;; at--) {
    if (Get32(file, at) == EndRecordSignature && ReadEndRecord(file, at, r)) break;
    if (at == lowest) throw Refusal(missing);
  }
  if (r.count > 0xFFFF) throw Refusal("the archive has more than 65,535 entries (ZIP64), which the self-extractor cannot read");
  if (r.directory + r.directorySize > Limit32) throw Refusal("the archive is larger than 4 GiB (ZIP64)");
  return r;
}

// The sizes and offset that a ZIP64 extra field holds in place of saturated fields, in a
// fixed order: `taken` counts the bytes of it used so far.
void ApplyZip64Extra(const ZipEntry& e, const Bytes& extra, uint64_t& value, uint32_t stated, size_t& taken) {
  if (stated != Saturated32) return;
  bool found = false;
  ForEachExtraBlock(extra, [&](uint16_t tag, size_t at, size_t length) {
    if (tag != Zip64ExtraTag || found || taken + 8 > length) return;
    value = Get64(extra, at + taken);
    taken += 8;
    found = true;
  });
  if (!found) throw Refusal(Named(e) + "a size or offset is missing from its ZIP64 extra field");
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
  if (method != MethodStored && method != MethodDeflated)
    throw Refusal(Named(e) + MethodName(method) + " compression is not supported by the self-extractor (only stored and deflate)");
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

void CheckReadable(const ZipEntry& e, uint64_t localOffset) {
  if (e.flags & FlagStrongEncryption) throw Refusal(Named(e) + "strong encryption is not supported by the self-extractor");
  if (e.method == MethodAes) CheckAesEntry(e);
  else CheckMethod(e, e.method);
  if (e.compressedSize > Limit32 || e.uncompressedSize > Limit32 || localOffset > Limit32)
    throw Refusal(Named(e) + "it needs ZIP64 (4 GiB or more), which the self-extractor cannot read");
  if (e.name.size() >= 260) throw Refusal(Named(e) + "its name is longer than the 259 bytes that the self-extractor can write");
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

// A link stores its target as its data.
std::string LinkTarget(const Bytes& file, const ZipEntry& e) {
  if (e.flags & FlagEncrypted) throw Refusal(Named(e) + "an encrypted symbolic link, whose target the maker cannot read");
  if (e.uncompressedSize >= 260)
    throw Refusal(Named(e) + "its link target is longer than the 259 bytes that the self-extractor can write");
  Bytes stored(file.begin() + e.dataOffset, file.begin() + e.dataOffset + e.compressedSize), target = stored;
  if ((e.method == MethodDeflated && !Inflated(stored, e.uncompressedSize, target)) || target.size() != e.uncompressedSize ||
      crc32(0, target.data(), static_cast<uInt>(target.size())) != e.crc)
    throw Refusal(Named(e) + "its link target does not match its CRC-32" + Damaged);
  return std::string(target.begin(), target.end());
}

// The mode of a file, folder or link made on Unix, and a link's target, go first in the local
// extra field, where the stub reads them; other modes (devices, none at all) are left out.
void AddUnixField(const Bytes& file, ZipEntry& e) {
  uint16_t mode = UnixMode(e), type = mode & UnixTypeBits;
  if (type != UnixFile && type != UnixFolder && type != UnixLink) return;
  e.isLink = type == UnixLink;
  if (e.isLink) e.linkTarget = LinkTarget(file, e);
  Bytes field = UnixExtraBlock(mode, e.linkTarget);
  if (field.size() + e.localExtra.size() <= 0xFFFF) field.insert(field.end(), e.localExtra.begin(), e.localExtra.end());
  e.localExtra = field;
}

// The entry's data in the input: behind its own local header, in front of the directory.
void PlaceData(const Bytes& file, ZipEntry& e, int64_t local, uint64_t directory) {
  if (local < 0 || static_cast<uint64_t>(local) + 30 > directory || Get32(file, local) != LocalHeaderSignature)
    throw Refusal(Named(e) + "its local header is missing" + Damaged);
  uint64_t nameLength = Get16(file, local + 26), extraLength = Get16(file, local + 28);
  uint64_t extraAt = local + 30 + nameLength;
  e.dataOffset = extraAt + extraLength;
  if (e.dataOffset + e.compressedSize > directory)
    throw Refusal(Named(e) + "its data lie outside the archive" + Damaged);
  e.localExtra = LocalExtraField(Bytes(file.begin() + extraAt, file.begin() + e.dataOffset), e);
}

ZipEntry ReadCentralRecord(const Bytes& file, uint64_t at, uint64_t& length, uint64_t& localOffset) {
  if (Get32(file, at) != CentralRecordSignature) throw Refusal("the archive's central directory is damaged");
  ZipEntry e;
  e.madeBy = Get16(file, at + 4);
  e.flags = Get16(file, at + 8);
  e.method = Get16(file, at + 10);
  e.time = Get16(file, at + 12);
  e.date = Get16(file, at + 14);
  e.crc = Get32(file, at + 16);
  e.compressedSize = Get32(file, at + 20);
  e.uncompressedSize = Get32(file, at + 24);
  uint64_t nameLength = Get16(file, at + 28), extraLength = Get16(file, at + 30), commentLength = Get16(file, at + 32);
  e.internalAttributes = Get16(file, at + 36);
  e.externalAttributes = Get32(file, at + 38);
  localOffset = Get32(file, at + 42);
  length = 46 + nameLength + extraLength + commentLength;
  if (at + length > file.size()) throw Refusal("the archive's central directory is damaged");
  auto field = [&](uint64_t from, uint64_t size) { return Bytes(file.begin() + at + from, file.begin() + at + from + size); };
  e.name.assign(file.begin() + at + 46, file.begin() + at + 46 + nameLength);
  Bytes extra = field(46 + nameLength, extraLength);
  e.comment = field(46 + nameLength + extraLength, commentLength);
  size_t zip64At = 0;
  ApplyZip64Extra(e, extra, e.uncompressedSize, Get32(file, at + 24), zip64At);
  ApplyZip64Extra(e, extra, e.compressedSize, Get32(file, at + 20), zip64At);
  ApplyZip64Extra(e, extra, localOffset, Get32(file, at + 42), zip64At);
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
}  // namespace

ZipArchive ReadZipArchive(const Bytes& file) {
  EndRecord end = FindEndRecord(file);
  // An archive behind a prefix, with its offsets adjusted or not: the distance between where
  // the directory stands and where the end record says it does applies to every offset.
  int64_t shift = static_cast<int64_t>(end.directory) - static_cast<int64_t>(end.statedDirectory);
  ZipArchive archive;
  archive.comment = end.comment;
  std::vector<uint64_t> locals;
  uint64_t at = end.directory;
  for (uint64_t i = 0; i < end.count; i++) {
    uint64_t length, localOffset;
    ZipEntry e = ReadCentralRecord(file, at, length, localOffset);
    if (at + length > end.directory + end.directorySize) throw Refusal("the archive's central directory is damaged");
    CheckReadable(e, localOffset);
    int64_t local = static_cast<int64_t>(localOffset) + shift;
    PlaceData(file, e, local, end.directory);
    AddUnixField(file, e);
    archive.entries.push_back(std::move(e));
    locals.push_back(static_cast<uint64_t>(local));
    at += length;
  }
  if (at != end.directory + end.directorySize) throw Refusal("the archive's central directory is damaged");
  std::vector<Span> spans;
  for (size_t i = 0; i < locals.size(); i++) {
    const ZipEntry& e = archive.entries[i];
    spans.push_back({locals[i], e.dataOffset + e.compressedSize, &e});
  }
  RefuseOverlaps(spans);
  return archive;
}

namespace {
// The entry's local header and data as the input has them, or encrypted chunk by chunk.
void AppendEntry(Bytes& out, const Bytes& file, ZipEntry& e, Encryption encryption, const Password* password) {
  auto data = file.begin() + e.dataOffset, end = data + e.compressedSize;
  if (!WillEncrypt(encryption, e)) {
    AppendLocalHeader(out, e);
    out.insert(out.end(), data, end);
  } else {
    EntryEncryption state;
    Bytes front = BeginEncryption(state, encryption, *password, e);
    AppendLocalHeader(out, e);
    out.insert(out.end(), front.begin(), front.end());
    constexpr size_t Chunk = 1 << 16;
    while (data < end) {
      size_t count = std::min<size_t>(Chunk, end - data), at = out.size();
      out.insert(out.end(), data, data + count);
      EncryptChunk(state, out.data() + at, count);
      data += count;
    }
    Bytes back = FinishEncryption(state);
    out.insert(out.end(), back.begin(), back.end());
  }
  if (e.flags & FlagDescriptor) AppendDescriptor(out, e);
}
}  // namespace

Bytes WriteForStub(const Bytes& file, ZipArchive& archive, uint32_t base, uint32_t* endRecordAt, Encryption encryption,
                   const Password* password) {
  Bytes out;
  std::vector<uint32_t> offsets;
  for (ZipEntry& e : archive.entries) {
    offsets.push_back(base + static_cast<uint32_t>(out.size()));
    AppendEntry(out, file, e, encryption, password);
  }
  uint32_t directory = base + static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < archive.entries.size(); i++) AppendCentralRecord(out, archive.entries[i], offsets[i]);
  *endRecordAt = static_cast<uint32_t>(out.size());
  AppendEndRecord(out, archive.entries.size(), base + *endRecordAt - directory, directory, archive.comment);
  return out;
}
