#include "zip_records.h"

#include <algorithm>
#include <utility>

#include "format/zip_format.h"

namespace {
uint32_t SignatureOf(const uint8_t* d, size_t size, size_t at) { return at + 4 <= size ? SignatureAt(d + at) : 0; }

bool KnownSignature(uint32_t s) {
  return s == LocalHeaderSignature || s == CentralRecordSignature || s == EndRecordSignature || s == DescriptorSignature ||
         s == Zip64EndSignature || s == Zip64LocatorSignature;
}

size_t NextSignature(const uint8_t* d, size_t size, size_t from) {
  for (size_t at = from; at + 4 <= size; at++)
    if (d[at] == 'P' && KnownSignature(SignatureOf(d, size, at))) return at;
  return size;
}

uint64_t Little(const uint8_t* d, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; i--) v = v << 8 | d[i];
  return v;
}

std::vector<uint8_t> Bytes(const uint8_t* d, size_t from, size_t to) { return {d + from, d + to}; }

// The fixed part and the variable fields behind it; false where they run past the input.
bool TakeFields(const uint8_t* d, size_t size, size_t at, size_t fixedSize, size_t nameLength, size_t extraLength,
                size_t commentLength, ZipRecord* r) {
  size_t end = at + fixedSize + nameLength + extraLength + commentLength;
  if (end > size) return false;
  size_t p = at;
  r->fixed = Bytes(d, p, p + fixedSize);
  p += fixedSize;
  r->name.assign(reinterpret_cast<const char*>(d + p), nameLength);
  p += nameLength;
  r->extra = Bytes(d, p, p + extraLength);
  p += extraLength;
  r->comment = Bytes(d, p, p + commentLength);
  return true;
}

// A local entry's data: as long as its compressed size says where that fits, else up to the next
// signature (a size that a descriptor gives, or a wrong one).
size_t LocalDataEnd(const uint8_t* d, size_t size, size_t start, const ZipRecord& r) {
  uint64_t compressed = ReadField(r.fixed, field::LocalCompressed, 4);
  ExtraBlockAt zip64 = FindBlock(r.extra, Zip64ExtraTag);
  if (compressed == Saturated32 && zip64.found && zip64.size >= 16) compressed = ReadField(r.extra, zip64.data + 8, 8);
  bool described = ReadField(r.fixed, field::LocalFlags, 2) & FlagDescriptor;
  if ((described && compressed == 0) || compressed > size - start) return NextSignature(d, size, start);
  return start + compressed;
}

// A descriptor behind an entry with flag bit 3: with its signature, or without one where a
// record follows it.
size_t DescriptorLength(const uint8_t* d, size_t size, size_t at, bool zip64) {
  size_t withSignature = zip64 ? Zip64DescriptorSize : DescriptorSize;
  if (SignatureOf(d, size, at) == DescriptorSignature) return at + withSignature <= size ? withSignature : 0;
  size_t without = withSignature - 4;
  bool followed = at + without == size || KnownSignature(SignatureOf(d, size, at + without));
  return at + without <= size && followed ? without : 0;
}

// The record at `at`, and where the next begins; 0 where none can be read there.
size_t ParseRecord(const uint8_t* d, size_t size, size_t at, std::vector<ZipRecord>* out) {
  ZipRecord r{};
  auto word = [&](size_t offset) { return at + offset + 2 <= size ? Little(d + at + offset, 2) : 0; };
  switch (SignatureOf(d, size, at)) {
    case LocalHeaderSignature: {
      r.kind = RecordKind::Local;
      if (at + LocalHeaderSize > size || !TakeFields(d, size, at, LocalHeaderSize, word(26), word(28), 0, &r)) return 0;
      size_t start = at + LocalHeaderSize + r.name.size() + r.extra.size(), end = LocalDataEnd(d, size, start, r);
      r.data = Bytes(d, start, end);
      bool described = ReadField(r.fixed, field::LocalFlags, 2) & FlagDescriptor;
      bool zip64 = FindBlock(r.extra, Zip64ExtraTag).found;
      out->push_back(std::move(r));
      if (!described) return end;
      size_t length = DescriptorLength(d, size, end, zip64);
      if (length) out->push_back({RecordKind::Descriptor, Bytes(d, end, end + length), {}, {}, {}, {}});
      return end + length;
    }
    case CentralRecordSignature:
      r.kind = RecordKind::Central;
      if (at + CentralRecordSize > size || !TakeFields(d, size, at, CentralRecordSize, word(28), word(30), word(32), &r)) return 0;
      break;
    case Zip64EndSignature: {
      r.kind = RecordKind::Zip64End;
      if (at + Zip64EndRecordSize > size) return 0;
      uint64_t rest = Little(d + at + 4, 8);
      size_t extensible = rest >= 44 && rest - 44 <= size - at - Zip64EndRecordSize ? static_cast<size_t>(rest - 44) : 0;
      TakeFields(d, size, at, Zip64EndRecordSize, 0, extensible, 0, &r);
      break;
    }
    case Zip64LocatorSignature:
      r.kind = RecordKind::Zip64Locator;
      if (!TakeFields(d, size, at, Zip64LocatorSize, 0, 0, 0, &r)) return 0;
      break;
    case EndRecordSignature:
      r.kind = RecordKind::End;
      if (at + EndRecordSize > size) return 0;
      TakeFields(d, size, at, EndRecordSize, 0, 0, std::min<size_t>(word(20), size - at - EndRecordSize), &r);
      break;
    default: return 0;
  }
  size_t next = at + r.fixed.size() + r.name.size() + r.extra.size() + r.comment.size();
  out->push_back(std::move(r));
  return next;
}

// The fields that give the lengths of a record's variable parts, in its copy written at `start`
// of `out` (where its fixed part has room for them).
void PutLengths(const ZipRecord& r, std::vector<uint8_t>& out, size_t start) {
  auto put = [&](size_t at, int width, uint64_t value) {
    if (at + width > r.fixed.size()) return;
    for (int i = 0; i < width; i++) out[start + at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  switch (r.kind) {
    case RecordKind::Local:
      put(field::LocalNameLength, 2, r.name.size());
      put(field::LocalExtraLength, 2, r.extra.size());
      break;
    case RecordKind::Central:
      put(field::CentralNameLength, 2, r.name.size());
      put(field::CentralExtraLength, 2, r.extra.size());
      put(field::CentralCommentLength, 2, r.comment.size());
      break;
    case RecordKind::Zip64End: put(field::Zip64EndSize, 8, 44 + r.extra.size()); break;
    case RecordKind::End: put(field::EndCommentLength, 2, r.comment.size()); break;
    default: break;
  }
}

uint64_t RecordLength(const ZipRecord& r) {
  return r.fixed.size() + r.name.size() + r.extra.size() + r.comment.size() + r.data.size();
}

// A value of a central record's or end record's field: the field itself where it has room, else
// (saturated) the ZIP64 value in the place `slot` of the block, which holds the saturated ones.
void SetCentralValue(ZipRecord& c, size_t at, int width, int slot, uint64_t value) {
  uint64_t saturated = width == 4 ? Saturated32 : Saturated16;
  if (ReadField(c.fixed, at, width) != saturated) {
    WriteField(c.fixed, at, width, std::min(value, saturated - 1));
    return;
  }
  ExtraBlockAt zip64 = FindBlock(c.extra, Zip64ExtraTag);
  if (!zip64.found) return;
  size_t place = 0;
  const size_t fields[] = {field::CentralUncompressed, field::CentralCompressed, field::CentralOffset};
  for (int i = 0; i < slot; i++) place += ReadField(c.fixed, fields[i], 4) == Saturated32 ? 8 : 0;
  if (place + 8 <= zip64.size) WriteField(c.extra, zip64.data + place, 8, value);
}

// The uncompressed size of a local entry: its field's, or its ZIP64 block's where saturated.
uint64_t LocalUncompressed(const ZipRecord& local) {
  uint64_t size = ReadField(local.fixed, field::LocalUncompressed, 4);
  ExtraBlockAt zip64 = FindBlock(local.extra, Zip64ExtraTag);
  return size == Saturated32 && zip64.found && zip64.size >= 8 ? ReadField(local.extra, zip64.data, 8) : size;
}

bool Described(const ZipRecord& local) { return ReadField(local.fixed, field::LocalFlags, 2) & FlagDescriptor; }

// A streamed entry's sizes are its descriptor's: its header's stay as they are.
void MatchLocalSizes(ZipRecord& local) {
  if (Described(local)) return;
  if (ReadField(local.fixed, field::LocalCompressed, 4) != Saturated32) {
    WriteField(local.fixed, field::LocalCompressed, 4, std::min<uint64_t>(local.data.size(), Saturated32 - 1));
    return;
  }
  ExtraBlockAt zip64 = FindBlock(local.extra, Zip64ExtraTag);
  if (zip64.found && zip64.size >= 16) WriteField(local.extra, zip64.data + 8, 8, local.data.size());
}

// The local entry a central record stands for: the first not yet taken of the same name, else
// the one in its place.
const ZipRecord* LocalFor(const ZipRecord& central, size_t index, const std::vector<const ZipRecord*>& locals,
                          std::vector<bool>& taken) {
  for (size_t i = 0; i < locals.size(); i++)
    if (!taken[i] && locals[i]->name == central.name) {
      taken[i] = true;
      return locals[i];
    }
  return index < locals.size() ? locals[index] : nullptr;
}
}  // namespace

uint64_t ReadField(const std::vector<uint8_t>& bytes, size_t at, int width) {
  return at + width <= bytes.size() ? Little(bytes.data() + at, width) : 0;
}

void WriteField(std::vector<uint8_t>& bytes, size_t at, int width, uint64_t value) {
  if (at + width > bytes.size()) return;
  for (int i = 0; i < width; i++) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

ExtraBlockAt FindBlock(const std::vector<uint8_t>& extra, uint16_t tag) {
  for (size_t at = 0; at + 4 <= extra.size();) {
    size_t size = ReadField(extra, at + 2, 2);
    if (at + 4 + size > extra.size()) break;
    if (ReadField(extra, at, 2) == tag) return {true, at + 4, size};
    at += 4 + size;
  }
  return {false, 0, 0};
}

void AppendBlock(std::vector<uint8_t>& extra, uint16_t tag, const std::vector<uint8_t>& data) {
  size_t at = extra.size();
  extra.resize(at + 4);
  WriteField(extra, at, 2, tag);
  WriteField(extra, at + 2, 2, data.size());
  extra.insert(extra.end(), data.begin(), data.end());
}

void RemoveBlocks(std::vector<uint8_t>& extra, uint16_t tag) {
  for (ExtraBlockAt b = FindBlock(extra, tag); b.found; b = FindBlock(extra, tag))
    extra.erase(extra.begin() + static_cast<long>(b.data - 4), extra.begin() + static_cast<long>(b.data + b.size));
}

ZipArchive ParseArchive(const uint8_t* data, size_t size) {
  ZipArchive archive;
  for (size_t at = 0; at < size;) {
    size_t next = ParseRecord(data, size, at, &archive.records);
    if (next > at) {
      at = next;
      continue;
    }
    next = std::max(NextSignature(data, size, at + 1), at + 1);
    archive.records.push_back({RecordKind::Other, {}, {}, {}, {}, Bytes(data, at, next)});
    at = next;
  }
  return archive;
}

std::vector<uint8_t> WriteArchive(const ZipArchive& archive, std::vector<uint64_t>* offsets) {
  std::vector<uint8_t> out;
  size_t total = 0;
  for (const ZipRecord& r : archive.records) total += RecordLength(r);
  out.reserve(total);
  if (offsets) offsets->clear();
  for (const ZipRecord& r : archive.records) {
    size_t start = out.size();
    if (offsets) offsets->push_back(start);
    out.insert(out.end(), r.fixed.begin(), r.fixed.end());
    PutLengths(r, out, start);
    out.insert(out.end(), r.name.begin(), r.name.end());
    out.insert(out.end(), r.extra.begin(), r.extra.end());
    out.insert(out.end(), r.comment.begin(), r.comment.end());
    out.insert(out.end(), r.data.begin(), r.data.end());
  }
  return out;
}

void MakeConsistent(ZipArchive& archive) {
  std::vector<ZipRecord>& records = archive.records;
  for (ZipRecord& r : records)
    if (r.kind == RecordKind::Local) MatchLocalSizes(r);
  std::vector<uint64_t> offsets;
  uint64_t at = 0;
  for (const ZipRecord& r : records) {
    offsets.push_back(at);
    at += RecordLength(r);
  }
  std::vector<const ZipRecord*> locals;
  for (const ZipRecord& r : records)
    if (r.kind == RecordKind::Local) locals.push_back(&r);
  std::vector<bool> taken(locals.size());
  uint64_t centrals = 0, centralSize = 0, centralStart = UINT64_MAX, zip64End = UINT64_MAX;
  for (size_t i = 0; i < records.size(); i++) {
    ZipRecord& r = records[i];
    if (r.kind == RecordKind::Central) {
      if (const ZipRecord* local = LocalFor(r, centrals, locals, taken)) {
        size_t which = static_cast<size_t>(local - records.data());
        uint64_t offset = offsets[which];
        if (!Described(*local)) {
          WriteField(r.fixed, field::CentralCrc, 4, ReadField(local->fixed, field::LocalCrc, 4));
          SetCentralValue(r, field::CentralUncompressed, 4, 0, LocalUncompressed(*local));
        }
        SetCentralValue(r, field::CentralCompressed, 4, 1, local->data.size());
        SetCentralValue(r, field::CentralOffset, 4, 2, offset);
      }
      centrals++;
      centralSize += RecordLength(r);
      centralStart = std::min<uint64_t>(centralStart, offsets[i]);
    } else if (r.kind == RecordKind::Zip64End) {
      zip64End = offsets[i];
      if (centralStart == UINT64_MAX) centralStart = offsets[i];
      for (size_t at : {field::Zip64EndDiskEntries, field::Zip64EndEntries}) WriteField(r.fixed, at, 8, centrals);
      WriteField(r.fixed, field::Zip64EndCentralSize, 8, centralSize);
      WriteField(r.fixed, field::Zip64EndCentralOffset, 8, centralStart);
    } else if (r.kind == RecordKind::Zip64Locator) {
      if (zip64End != UINT64_MAX) WriteField(r.fixed, field::LocatorOffset, 8, zip64End);
    } else if (r.kind == RecordKind::End) {
      if (centralStart == UINT64_MAX) centralStart = offsets[i];
      for (size_t at : {field::EndDiskEntries, field::EndEntries})
        if (ReadField(r.fixed, at, 2) != Saturated16) WriteField(r.fixed, at, 2, std::min<uint64_t>(centrals, 0xFFFE));
      if (ReadField(r.fixed, field::EndCentralSize, 4) != Saturated32) WriteField(r.fixed, field::EndCentralSize, 4, centralSize);
      if (ReadField(r.fixed, field::EndCentralOffset, 4) != Saturated32)
        WriteField(r.fixed, field::EndCentralOffset, 4, centralStart);
    }
  }
}
