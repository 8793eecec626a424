/*
 * Mutates and splices ZIP archives for a fuzzer by editing them as a list of records instead of as
 * bare bytes. MutateArchive parses the input into an Edit, Changed applies one to three random
 * changes to it, and Finish writes the records out again; CrossArchives joins the records of two
 * inputs and ends in Finish too. The decisions taken here come from one Chance, seeded by the
 * caller and shared by reference through the Edit. Numbers and lengths meant to be wrong go in
 * after MakeConsistent has run, and a result of 0 from Finish sends the caller to its fallback.
 */
#include "zip_mutator.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "codecs/zipcrypt.h"
#include "format/zip_format.h"
#include "zip_records.h"

// Provided by libFuzzer: it mutates the first `size` bytes in place, may grow them up to
// `maxSize`, and returns the new size.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {
// A SplitMix64 generator. The seed is its whole state, so the same seed repeats the same draws;
// adding, dropping or reordering a draw changes what follows it for a given seed.
class Chance {
 public:
  // The multiplier is odd, so different seeds start from different states even where the product
  // wraps; seed 0 starts from 1.
  explicit Chance(unsigned seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  // The state steps by an odd constant, so it passes through all 2^64 values before it repeats;
  // the shifts and multiplications then mix the step's result.
  uint64_t Bits() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. For n = 0 it gives 0 without drawing, so OneIn(0) is true.
  size_t Below(size_t n) { return n ? static_cast<size_t>(Bits() % n) : 0; }
  bool OneIn(size_t n) { return Below(n) == 0; }
  // The vector must not be empty: Below(0) gives 0, and element 0 would not exist. The result
  // refers into the vector, so it lasts no longer than the vector does.
  template <class T>
  const T& Pick(const std::vector<T>& v) { return v[Below(v.size())]; }

 private:
  uint64_t state_;
};

// What a change works on. The generator belongs to the caller and must outlive the Edit; `maxSize`
// is the limit for the finished archive, from which ChangeData derives how far an entry's data may
// grow.
struct Edit {
  ZipArchive archive;
  Chance& chance;
  size_t maxSize;
};

// The indices come in ascending order and hold until a record is inserted or erased.
std::vector<size_t> Indices(const ZipArchive& a, RecordKind kind) {
  std::vector<size_t> found;
  for (size_t i = 0; i < a.records.size(); i++)
    if (a.records[i].kind == kind) found.push_back(i);
  return found;
}

// A record of the kind, by index; records.size() where there is none.
size_t PickIndex(Edit& e, RecordKind kind) {
  std::vector<size_t> found = Indices(e.archive, kind);
  return found.empty() ? e.archive.records.size() : e.chance.Pick(found);
}

// The central record that stands for the local entry at `local`: the first of its name, else the
// one in its place.
ZipRecord* CentralOf(ZipArchive& a, size_t local) {
  // The pointer leads into `records`, so an insertion or erasure invalidates it. With locals at 0
  // and 1 and centrals at 2 and 3, local 1 whose name no central record bears gets record 3, the
  // second in its row; with fewer centrals than that the result is null. Two locals of one name
  // both get the first central record of that name.
  std::vector<size_t> locals = Indices(a, RecordKind::Local), centrals = Indices(a, RecordKind::Central);
  for (size_t c : centrals)
    if (a.records[c].name == a.records[local].name) return &a.records[c];
  size_t place = std::find(locals.begin(), locals.end(), local) - locals.begin();
  return place < centrals.size() ? &a.records[centrals[place]] : nullptr;
}

// For local and central records alone: a record of another kind would be read at the central
// record's position.
uint16_t Flags(const ZipRecord& r) {
  return static_cast<uint16_t>(ReadField(r.fixed, r.kind == RecordKind::Local ? field::LocalFlags : field::CentralFlags, 2));
}
void SetFlags(ZipRecord& r, uint16_t flags) {
  WriteField(r.fixed, r.kind == RecordKind::Local ? field::LocalFlags : field::CentralFlags, 2, flags);
}

// The same change to a local entry and, mostly, to its central record.
template <class Change>
void ChangeEntry(Edit& e, size_t local, Change change) {
  // Looked up before the change, because a change of name would cut the link by which the central
  // record is found.
  ZipRecord* central = CentralOf(e.archive, local);
  change(e.archive.records[local]);
  // One time in four the central record keeps its old value, so that the two headers of an entry
  // disagree.
  if (central && !e.chance.OneIn(4)) change(*central);
}

// --- numbers ---------------------------------------------------------------------------------

uint64_t Masked(uint64_t value, int width) { return width == 8 ? value : value & ((uint64_t{1} << (8 * width)) - 1); }

// A quarter of the draws lie near the current value, a quarter just below 2^64, and half come from
// the table. Each is cut to the field's width, so the wide edges turn into small numbers in narrow
// fields: 0x10000 becomes 0 in two bytes, 0x100000001 becomes 1 in four.
uint64_t EdgeValue(Chance& c, int width, uint64_t current) {
  static const std::vector<uint64_t> edges = {
      0, 1, 2, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF,
      0x100000000, 0x100000001, uint64_t{1} << 40, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000, 0x8000000000000001,
      0xFFFFFFFFFFFFFFFE, 0xFFFFFFFFFFFFFFFF};
  switch (c.Below(4)) {
    // From 16 below to 16 above. The unsigned sum wraps: a current value of 0 with a draw of 0
    // gives 0xFFF0 in two bytes.
    case 0: return Masked(current + c.Below(33) - 16, width);
    case 1: return Masked(0 - (1 + c.Below(128)), width);  // 2^64 - k
    default: return Masked(c.Pick(edges), width);
  }
}

// A numeric field: in the fixed part or the extra field of a record, and what it measures from
// (`base`, for a size whose end lands somewhere; `absolute`, for an offset).
struct NumberField {
  // Says which vector `at` counts in: the record's extra field, or its fixed part.
  bool inExtra;
  size_t at;
  int width;
  enum { Plain, Size, Offset } kind;
  // Where the measured stretch begins in the archive: base plus value is the place the number
  // leads to. It is 0 for offsets, which count from the archive's start.
  uint64_t base;
};

// Takes the ZIP64 block as a row of 8-byte numbers, without a shorter rest at its end: a block of
// 28 bytes gives three slots and leaves four bytes alone.
void AddZip64Slots(const ZipRecord& r, uint64_t dataStart, std::vector<NumberField>* fields) {
  ExtraBlockAt b = FindBlock(r.extra, Zip64ExtraTag);
  for (size_t slot = 0; b.found && slot * 8 + 8 <= b.size; slot++) {
    bool local = r.kind == RecordKind::Local;
    // A local block holds the uncompressed size, then the compressed one, so slot 1 is the size
    // that leads to the data's end. A central block holds just the fields that are saturated, so
    // the offset has no fixed slot, and each one after the first is treated as a possible offset.
    auto kind = local && slot == 1 ? NumberField::Size : !local && slot >= 1 ? NumberField::Offset : NumberField::Plain;
    fields->push_back({true, b.data + slot * 8, 8, kind, dataStart});
  }
}

std::vector<NumberField> NumberFields(const ZipRecord& r, uint64_t offset) {
  using F = NumberField;
  std::vector<F> f;
  // An entry's data starts behind the fixed part, name and extra field. Adding the compressed size
  // to this gives the place where the next record is expected, which makes it the base for that
  // size.
  uint64_t dataStart = offset + r.fixed.size() + r.name.size() + r.extra.size();
  switch (r.kind) {
    case RecordKind::Local:
      f = {{false, field::LocalTime, 2, F::Plain, 0}, {false, field::LocalCrc, 4, F::Plain, 0},
           {false, field::LocalCompressed, 4, F::Size, dataStart}, {false, field::LocalUncompressed, 4, F::Plain, 0}};
      AddZip64Slots(r, dataStart, &f);
      break;
    case RecordKind::Central:
      f = {{false, field::CentralCrc, 4, F::Plain, 0}, {false, field::CentralCompressed, 4, F::Plain, 0},
           {false, field::CentralUncompressed, 4, F::Plain, 0}, {false, field::CentralDisk, 2, F::Plain, 0},
           {false, field::CentralExternal, 4, F::Plain, 0}, {false, field::CentralOffset, 4, F::Offset, 0}};
      AddZip64Slots(r, 0, &f);
      break;
    case RecordKind::End:
      f = {{false, field::EndDisk, 2, F::Plain, 0}, {false, field::EndCentralDisk, 2, F::Plain, 0},
           {false, field::EndDiskEntries, 2, F::Plain, 0}, {false, field::EndEntries, 2, F::Plain, 0},
           {false, field::EndCentralSize, 4, F::Plain, 0}, {false, field::EndCentralOffset, 4, F::Offset, 0}};
      break;
    case RecordKind::Zip64End:
      // Positions 16 and 20 are the record's two disk numbers, four bytes each here, where the
      // plain end record has two.
      f = {{false, 16, 4, F::Plain, 0}, {false, 20, 4, F::Plain, 0}, {false, field::Zip64EndDiskEntries, 8, F::Plain, 0},
           {false, field::Zip64EndEntries, 8, F::Plain, 0}, {false, field::Zip64EndCentralSize, 8, F::Plain, 0},
           {false, field::Zip64EndCentralOffset, 8, F::Offset, 0}};
      break;
    case RecordKind::Zip64Locator:
      f = {{false, field::LocatorDisk, 4, F::Plain, 0}, {false, field::LocatorOffset, 8, F::Offset, 0},
           {false, field::LocatorDisks, 4, F::Plain, 0}};
      break;
    case RecordKind::Descriptor: {
      // The signature in front of a descriptor is optional. What follows it is 12 bytes with
      // 4-byte sizes or 20 with 8-byte sizes, so the length tells the width: 24 bytes with a
      // signature leave 20, hence 8.
      size_t start = ReadField(r.fixed, 0, 4) == DescriptorSignature ? 4 : 0;
      int width = r.fixed.size() - start >= 20 ? 8 : 4;
      f = {{false, start, 4, F::Plain, 0}, {false, start + 4, width, F::Plain, 0}, {false, start + 4 + width, width, F::Plain, 0}};
      break;
    }
    default: break;
  }
  return f;
}

// An attacker's number: an edge of 16, 31, 32, 63 or 64 bits, or one that makes an offset or a
// size's end land on a record's start (or a few bytes beside it), wrapping round where it must.
void AttackNumber(Edit& e) {
  std::vector<uint64_t> offsets;
  // Written just to learn where each record would start; the bytes are dropped. The offsets are
  // used with the same indices as the records.
  WriteArchive(e.archive, &offsets);
  if (offsets.empty()) return;
  size_t i = e.chance.Below(offsets.size());
  ZipRecord& r = e.archive.records[i];
  std::vector<NumberField> fields = NumberFields(r, offsets[i]);
  // Kinds without a case in NumberFields have no numbers to change, and the archive stays as it
  // was.
  if (fields.empty()) return;
  NumberField f = e.chance.Pick(fields);
  std::vector<uint8_t>& bytes = f.inExtra ? r.extra : r.fixed;
  uint64_t value;
  if (f.kind != NumberField::Plain && e.chance.OneIn(2)) {
    // Its own start most often: the walk or the look ahead would come back to the same record.
    uint64_t target = (e.chance.OneIn(3) ? offsets[i] : e.chance.Pick(offsets)) + (e.chance.OneIn(4) ? e.chance.Below(9) - 4 : 0);
    // Solves base + value = target, modulo the field's width. For a local header at 100 whose data
    // starts at 140, returning to 100 takes -40, or 0xFFFFFFD8 in four bytes: added to 140 in 32
    // bits it gives 100 again, in 64 bits a place 2^32 further on.
    value = Masked(target - f.base, f.width);
  } else {
    value = EdgeValue(e.chance, f.width, ReadField(bytes, f.at, f.width));
  }
  // Overwrites in place and changes no length, so the offsets computed above still describe the
  // archive.
  WriteField(bytes, f.at, f.width, value);
}

// A name, extra or comment length that lies, in the written bytes.
void LieAboutLength(std::vector<uint8_t>& out, const ZipArchive& a, const std::vector<uint64_t>& offsets, Chance& c) {
  // Works on the written bytes because a record keeps its name and extra field in containers that
  // know their true size. Nothing is moved: the bytes behind the false length stay where they are,
  // and a reader that believes it looks for the next part in the wrong place.
  if (offsets.empty()) return;
  size_t i = c.Below(offsets.size());
  std::vector<size_t> at;
  switch (a.records[i].kind) {
    case RecordKind::Local: at = {field::LocalNameLength, field::LocalExtraLength}; break;
    case RecordKind::Central: at = {field::CentralNameLength, field::CentralExtraLength, field::CentralCommentLength}; break;
    case RecordKind::End: at = {field::EndCommentLength}; break;
    default: return;
  }
  // The offsets must come from the same WriteArchive call as the bytes, or this would hit some
  // other field.
  size_t where = offsets[i] + c.Pick(at);
  if (where + 2 > out.size()) return;
  uint16_t old = static_cast<uint16_t>(out[where] | out[where + 1] << 8);
  // Half the time within 4 of the true length, wrapping in 16 bits: an old length of 0 with a draw
  // of 0 becomes 0xFFFC.
  uint16_t value = static_cast<uint16_t>(c.OneIn(2) ? old + c.Below(9) - 4 : EdgeValue(c, 2, old));
  out[where] = static_cast<uint8_t>(value);
  out[where + 1] = static_cast<uint8_t>(value >> 8);
}

// --- records ---------------------------------------------------------------------------------

ZipRecord LocalHeader(const std::string& name, const std::vector<uint8_t>& data, uint16_t method, uint32_t crc,
                      uint32_t uncompressed) {
  // The fixed part starts as zeros, and the fields not set below, among them the flags and the
  // lengths of name and extra field, stay 0 here.
  ZipRecord r{RecordKind::Local, std::vector<uint8_t>(LocalHeaderSize), name, {}, {}, data};
  WriteField(r.fixed, 0, 4, LocalHeaderSignature);
  WriteField(r.fixed, 4, 2, 20);
  WriteField(r.fixed, field::LocalMethod, 2, method);
  // A constant DOS time, so that made entries depend on the draws alone. Its high byte, 0x60, is
  // what Encrypt puts into the check byte when the entry has a descriptor.
  WriteField(r.fixed, field::LocalTime, 2, 0x6000);
  WriteField(r.fixed, 12, 2, 0x5A21);
  WriteField(r.fixed, field::LocalCrc, 4, crc);
  WriteField(r.fixed, field::LocalCompressed, 4, data.size());
  WriteField(r.fixed, field::LocalUncompressed, 4, uncompressed);
  return r;
}

// Gives the central record for a local header, without its extra field and with the local header's
// offset still 0.
ZipRecord CentralFor(const ZipRecord& local) {
  ZipRecord c{RecordKind::Central, std::vector<uint8_t>(CentralRecordSize), local.name, {}, {}, {}};
  WriteField(c.fixed, 0, 4, CentralRecordSignature);
  // The high byte, 3, names Unix as the maker's system, which gives the upper half of the external
  // attributes its meaning as a Unix mode.
  WriteField(c.fixed, 4, 2, 0x031E);
  // The 22 bytes from the version needed to the uncompressed size have the same order in both
  // records, but lie two bytes later in the central one, behind its version made by. The name's
  // length at 26 is left out.
  std::copy(local.fixed.begin() + 4, local.fixed.begin() + 26, c.fixed.begin() + 6);
  // A name that ends in a slash gets a folder's mode, any other a plain file's. The test for an
  // empty name comes first because back() needs a character.
  WriteField(c.fixed, field::CentralExternal, 4, uint32_t{local.name.empty() || local.name.back() != '/' ? 0100644u : 040755u} << 16);
  return c;
}

// One compressor for the process, reset for each use: setting one up takes a quarter of a
// megabyte, which the sanitizer's allocator maps and fills anew every time.
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& plain) {
  // The window bits of -15 ask for raw deflate data without a zlib header or trailer, the form a
  // ZIP entry holds. The stream is shared by the calls, so they must not overlap.
  static z_stream z;
  static const bool ready = deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  if (!ready) return {};
  // Also sets total_out back to 0, from which the length of the result is taken below.
  deflateReset(&z);
  // With room for the bound, a single call with Z_FINISH can take the whole input and end the
  // stream.
  std::vector<uint8_t> out(deflateBound(&z, plain.size()));
  z.next_in = const_cast<uint8_t*>(plain.data());
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  return out;
}

// For an empty vector the result is 0, the CRC-32 of no data.
uint32_t CrcOf(const std::vector<uint8_t>& bytes) {
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::vector<uint8_t> SomePlainData(Chance& c) {
  static const char* texts[] = {"", "x", "hello\n", "#!/bin/sh\necho fuzz\n"};
  std::string text = texts[c.Below(4)];
  // One time in four the text is repeated, up to 2,000 times. The longest text has 20 bytes, so an
  // entry's plain data reaches 40,000 at most.
  size_t repeat = c.OneIn(4) ? 1 + c.Below(2000) : 1;
  std::vector<uint8_t> plain;
  for (size_t i = 0; i < repeat; i++) plain.insert(plain.end(), text.begin(), text.end());
  return plain;
}

// The entry's local header at `at` and its central record in front of the end of the central
// directory (or at its place in it).
void InsertEntry(Edit& e, size_t at, ZipRecord local) {
  // Built from the local header before the list changes. `local` is a copy of its own, since an
  // insertion may move the records in memory.
  ZipRecord central = CentralFor(local);
  std::vector<ZipRecord>& rs = e.archive.records;
  at = std::min(at, rs.size());
  rs.insert(rs.begin() + static_cast<long>(at), local);
  // Searched after the insertion, so the indices already allow for it: with Local, Central, End
  // and `at` 1, the central record is now at 2 and the new one goes to 2 or 3.
  std::vector<size_t> centrals = Indices(e.archive, RecordKind::Central), ends = Indices(e.archive, RecordKind::End);
  size_t place = !centrals.empty() ? (e.chance.OneIn(2) ? centrals.front() : centrals.back() + 1)
                 : !ends.empty()   ? ends.front()
                                   : rs.size();
  // One time in eight the entry stays without a central record.
  if (!e.chance.OneIn(8)) rs.insert(rs.begin() + static_cast<long>(place), central);
  // An archive without an end record gets one half the time, with its signature set and its other
  // fields 0.
  if (ends.empty() && e.chance.OneIn(2)) {
    ZipRecord end{RecordKind::End, std::vector<uint8_t>(EndRecordSize), {}, {}, {}, {}};
    WriteField(end.fixed, 0, 4, EndRecordSignature);
    rs.push_back(end);
  }
}

ZipRecord MadeEntry(Chance& c, const std::string& name) {
  // A name ending in a slash is a folder and carries no data. Empty data is stored, whatever the
  // draw for deflating says.
  std::vector<uint8_t> plain = name.empty() || name.back() != '/' ? SomePlainData(c) : std::vector<uint8_t>();
  if (c.OneIn(2) && !plain.empty()) return LocalHeader(name, Deflated(plain), MethodDeflated, CrcOf(plain), plain.size());
  return LocalHeader(name, plain, MethodStored, CrcOf(plain), plain.size());
}

std::vector<std::string> NamesOf(const ZipArchive& a) {
  std::vector<std::string> names;
  for (const ZipRecord& r : a.records)
    if (r.kind == RecordKind::Local) names.push_back(r.name);
  return names;
}

// Names that climb out of the folder, stand absolute, split on either slash, or stand where a
// file or folder of another entry is.
std::string AttackName(Chance& c, const std::string& own, const std::vector<std::string>& others) {
  std::string other = others.empty() ? "a" : c.Pick(others);
  std::string base = own.empty() ? "a" : own;
  // Without its closing slash a folder's name can be claimed by a file: from "dir/" come "dir" in
  // its place, "dir/x" below it and "dir/dir".
  std::string trimmed = !other.empty() && other.back() == '/' ? other.substr(0, other.size() - 1) : other;
  switch (c.Below(22)) {
    case 0: return "../" + base;
    case 1: return "../../" + base;
    case 2: return "/" + base;
    case 3: return "a/../../" + base;
    case 4: return "..\\" + base;
    case 5: return "a\\..\\..\\" + base;
    case 6: return "..";
    case 7: return ".";
    case 8: return "";
    case 9: return base + "/";
    case 10: return "./" + base;
    case 11: return "a//b";
    case 12: return "C:\\" + base;
    case 13: return other;
    case 14: return trimmed + "/x";
    case 15: return trimmed + "/";
    case 16: return trimmed;
    case 17: return base + "\\x";
    case 18: return std::string(255 + c.Below(10), 'n');
    // From 255 to 264 characters, on and just beyond the 255 bytes that common Linux file systems
    // allow for one name.
    case 19: return base + std::string(1, static_cast<char>(c.Below(32)));
    // A control character, which may be the zero byte: the string is built by count, so a zero
    // stays part of the name where a C string would end.
    case 20: return trimmed + "/" + trimmed;
    // Windows drops a space or dot at the end of a name, so there two different names can mean one
    // file.
    default: return base + (c.OneIn(2) ? " " : ".");
  }
}

void RenameEntry(Edit& e) {
  size_t i = PickIndex(e, RecordKind::Local);
  if (i == e.archive.records.size()) return;
  std::string name = AttackName(e.chance, e.archive.records[i].name, NamesOf(e.archive));
  ChangeEntry(e, i, [&](ZipRecord& r) { r.name = name; });
}

// Lays out the block as CRC-32, mode, length of the link's target, four bytes left at 0, then the
// target. The CRC covers what follows it, so it is computed last; a target of one character makes
// a block of 15 bytes. With `rightCrc` false one bit of it is flipped.
std::vector<uint8_t> UnixBlock(uint16_t mode, const std::string& target, bool rightCrc) {
  std::vector<uint8_t> rest(10);
  WriteField(rest, 0, 2, mode);
  WriteField(rest, 2, 4, target.size());
  rest.insert(rest.end(), target.begin(), target.end());
  std::vector<uint8_t> block(4);
  WriteField(block, 0, 4, CrcOf(rest) ^ (rightCrc ? 0 : 1));
  block.insert(block.end(), rest.begin(), rest.end());
  return block;
}

// A Unix block: a link to somewhere outside or to another entry, a folder, odd modes.
void MakeLinkOrMode(Edit& e) {
  size_t i = PickIndex(e, RecordKind::Local);
  if (i == e.archive.records.size()) return;
  // The link's mode stands three times among the eleven to be drawn more often. The target is
  // written whatever the mode, so a folder or file may carry one too.
  static const std::vector<uint16_t> modes = {0120777, 0120777, 0120777, 040755, 040000, 0100644, 0100755, 0104755, 0, 0170777, 0140777};
  std::vector<std::string> names = NamesOf(e.archive);
  static const std::vector<std::string> targets = {"..", "../..", "/", "/tmp", "../escape", ".", "a/b/../..", "", "x"};
  std::string target = e.chance.OneIn(2) && !names.empty() ? e.chance.Pick(names) : e.chance.Pick(targets);
  std::vector<uint8_t> block = UnixBlock(e.chance.Pick(modes), target, !e.chance.OneIn(8));
  ZipRecord& r = e.archive.records[i];
  // One time in four an earlier block stays, and the entry then has two that may contradict each
  // other. The central record is not touched.
  if (!e.chance.OneIn(4)) RemoveBlocks(r.extra, UnixExtraTag);
  AppendBlock(r.extra, UnixExtraTag, block);
}

// A folder of a file's name, the file's name as a folder above another entry, a new entry.
void AddNeighbour(Edit& e) {
  size_t i = PickIndex(e, RecordKind::Local);
  std::vector<std::string> names = NamesOf(e.archive);
  std::string own = i < e.archive.records.size() ? e.archive.records[i].name : "a";
  std::string trimmed = !own.empty() && own.back() == '/' ? own.substr(0, own.size() - 1) : own;
  std::string name;
  switch (e.chance.Below(5)) {
    case 0: name = trimmed + "/"; break;
    case 1: name = trimmed + "/x"; break;
    // The first part of the path: "a/b/c" gives "a", an entry without a slash where the other
    // needs a folder. A name without a slash is taken whole, which doubles it.
    case 2: name = trimmed.substr(0, trimmed.find('/')); break;
    case 3: name = own; break;
    default: name = AttackName(e.chance, own, names); break;
  }
  // In front of the chosen entry or right behind its header and data, where it comes between the
  // entry and a descriptor that followed. Without a local entry it goes to the start.
  size_t at = i < e.archive.records.size() ? i + (e.chance.OneIn(2) ? 1 : 0) : 0;
  ZipRecord entry = MadeEntry(e.chance, name);
  if (e.chance.OneIn(3)) AppendBlock(entry.extra, UnixExtraTag, UnixBlock(!name.empty() && name.back() == '/' ? 040755 : 0100644, "", true));
  InsertEntry(e, at, entry);
}

// --- ZIP64 -------------------------------------------------------------------------------------

void AddZip64Block(Edit& e) {
  size_t i = PickIndex(e, e.chance.OneIn(2) ? RecordKind::Local : RecordKind::Central);
  if (i == e.archive.records.size()) return;
  ZipRecord& r = e.archive.records[i];
  std::vector<uint8_t> block;
  // Moves a 32-bit field into a new 8-byte slot at the block's end. The field is read before it is
  // saturated; one time in four it keeps its value, so the number stands in both places. The calls
  // must follow the order the format sets: uncompressed size, compressed size, offset.
  auto take = [&](size_t at) {
    size_t slot = block.size();
    block.resize(slot + 8);
    WriteField(block, slot, 8, ReadField(r.fixed, at, 4));
    if (!e.chance.OneIn(4)) WriteField(r.fixed, at, 4, Saturated32);
  };
  if (r.kind == RecordKind::Local) {
    take(field::LocalUncompressed);
    take(field::LocalCompressed);
    WriteField(r.fixed, 4, 2, Zip64Version);
  } else {
    // Each field is taken or left by itself, so a slot's meaning depends on those before it: with
    // the offset alone taken, it stands in slot 0. With none taken the block may be empty.
    for (size_t at : {field::CentralUncompressed, field::CentralCompressed, field::CentralOffset})
      if (e.chance.OneIn(2)) take(at);
    if (e.chance.OneIn(4)) block.resize(block.size() + 4);  // the disk number
  }
  if (!e.chance.OneIn(4)) RemoveBlocks(r.extra, Zip64ExtraTag);
  AppendBlock(r.extra, Zip64ExtraTag, block);
}

// A ZIP64 block cut short, doubled, lying about its size, or gone while its fields stay saturated.
void DamageZip64Block(Edit& e) {
  size_t i = PickIndex(e, e.chance.OneIn(2) ? RecordKind::Local : RecordKind::Central);
  if (i == e.archive.records.size()) return;
  ZipRecord& r = e.archive.records[i];
  ExtraBlockAt b = FindBlock(r.extra, Zip64ExtraTag);
  // With no block to damage, the turn is spent on adding one.
  if (!b.found) return AddZip64Block(e);
  // Copied first, because removing the block makes its position in the extra field meaningless.
  std::vector<uint8_t> data(r.extra.begin() + static_cast<long>(b.data), r.extra.begin() + static_cast<long>(b.data + b.size));
  switch (e.chance.Below(4)) {
    case 0:
      data.resize(e.chance.Below(data.size() + 1));
      RemoveBlocks(r.extra, Zip64ExtraTag);
      AppendBlock(r.extra, Zip64ExtraTag, data);
      break;
    case 1: AppendBlock(r.extra, Zip64ExtraTag, data); break;
    // The two bytes in front of the block's data are its size. It is set to 0xFFFF or to 1 to 16
    // more than the block holds.
    case 2: WriteField(r.extra, b.data - 2, 2, e.chance.OneIn(2) ? 0xFFFF : b.size + 1 + e.chance.Below(16)); break;
    default: RemoveBlocks(r.extra, Zip64ExtraTag); break;
  }
}

// A ZIP64 end record and its locator in front of the end record, the end record's fields
// saturated or not.
void AddZip64End(Edit& e) {
  std::vector<ZipRecord>& rs = e.archive.records;
  size_t end = PickIndex(e, RecordKind::End);
  // PickIndex gave records.size(), which is the index the end record has once it is appended;
  // `end` is therefore right in both cases.
  if (end == rs.size()) {
    ZipRecord record{RecordKind::End, std::vector<uint8_t>(EndRecordSize), {}, {}, {}, {}};
    WriteField(record.fixed, 0, 4, EndRecordSignature);
    rs.push_back(record);
  }
  ZipRecord zip64{RecordKind::Zip64End, std::vector<uint8_t>(Zip64EndRecordSize), {}, {}, {}, {}};
  WriteField(zip64.fixed, 0, 4, Zip64EndSignature);
  WriteField(zip64.fixed, 12, 2, Zip64Version);
  WriteField(zip64.fixed, 14, 2, Zip64Version);
  ZipRecord locator{RecordKind::Zip64Locator, std::vector<uint8_t>(Zip64LocatorSize), {}, {}, {}, {}};
  WriteField(locator.fixed, 0, 4, Zip64LocatorSignature);
  WriteField(locator.fixed, field::LocatorDisks, 4, 1);
  // This reference must be finished with before the insertions below, which may move the records.
  ZipRecord& record = rs[end];
  // Each field is saturated by its own draw, so the end record may send a reader to the ZIP64
  // record for some numbers and not for others.
  for (size_t at : {field::EndDiskEntries, field::EndEntries})
    if (e.chance.OneIn(2)) WriteField(record.fixed, at, 2, Saturated16);
  for (size_t at : {field::EndCentralSize, field::EndCentralOffset})
    if (e.chance.OneIn(2)) WriteField(record.fixed, at, 4, Saturated32);
  // Both go in at the same index, the locator first, so the order becomes ZIP64 end record,
  // locator, end record. One time in eight the locator stands without the record it should lead
  // to.
  rs.insert(rs.begin() + static_cast<long>(end), locator);
  if (!e.chance.OneIn(8)) rs.insert(rs.begin() + static_cast<long>(end), zip64);
}

// --- order -----------------------------------------------------------------------------------

void Reorder(Edit& e) {
  std::vector<ZipRecord>& rs = e.archive.records;
  if (rs.size() < 2) return;
  size_t a = e.chance.Below(rs.size()), b = e.chance.Below(rs.size());
  switch (e.chance.Below(4)) {
    case 0: std::swap(rs[a], rs[b]); break;
    // The copy is made before the insertion shifts the records, so the source cannot move under
    // it.
    case 1: rs.insert(rs.begin() + static_cast<long>(b), ZipRecord(rs[a])); break;  // doubled
    case 2: rs.erase(rs.begin() + static_cast<long>(a)); break;
    default: {
      // The next record inside an entry's data: two entries that overlap.
      size_t i = PickIndex(e, RecordKind::Local);
      // Covers both an archive without local entries, where i is already records.size(), and an
      // entry with nothing behind it.
      if (i + 1 >= rs.size()) return;
      std::vector<uint8_t> inner = WriteArchive(ZipArchive{{rs[i + 1]}});
      rs[i].data.insert(rs[i].data.end(), inner.begin(), inner.end());
      rs.erase(rs.begin() + static_cast<long>(i) + 1);
    }
  }
}

// --- encryption, descriptors, methods ----------------------------------------------------------

void Encrypt(Edit& e) {
  size_t i = PickIndex(e, RecordKind::Local);
  if (i == e.archive.records.size()) return;
  ZipRecord& r = e.archive.records[i];
  uint16_t flags = Flags(r);
  // AES entries the less often: each costs its run a key derivation of 1,000 rounds.
  if (!e.chance.OneIn(4)) {
    // Traditional: a header whose check byte passes (or not), the data encrypted with the
    // harness's password (or another).
    std::vector<uint8_t> data(EncryptionHeaderSize);
    for (uint8_t& b : data) b = static_cast<uint8_t>(e.chance.Bits());
    uint32_t crc = static_cast<uint32_t>(ReadField(r.fixed, field::LocalCrc, 4));
    uint16_t time = static_cast<uint16_t>(ReadField(r.fixed, field::LocalTime, 2));
    // The header's last byte is the one a reader checks the password by: the CRC's high byte, or
    // the time's high byte where a descriptor holds the CRC. A CRC of 0x12345678 gives 0x12.
    data.back() = static_cast<uint8_t>(flags & FlagDescriptor ? time >> 8 : crc >> 24);
    data.insert(data.end(), r.data.begin(), r.data.end());
    ZipKeysRecord keys = KeysOf(e.chance.OneIn(8) ? "wrong" : "fuzz");
    // Header and data go through in one call because the cipher's keys change with each byte and
    // carry on from one into the other.
    EncryptWith(keys, data.data(), static_cast<uint32_t>(data.size()));
    r.data = data;
  } else {
    // AES: the method 99, a block of known or unknown strength and version, salt, verifier
    // and authentication code that the password does not match.
    std::vector<uint8_t> block(AesExtraSize);
    // Strengths 1 to 3 are the ones the format knows; one time in eight the draw runs from 0 to 5.
    // The version below is likewise 1 or 2, now and then 0 to 3.
    uint8_t strength = static_cast<uint8_t>(e.chance.OneIn(8) ? e.chance.Below(6) : 1 + e.chance.Below(3));
    WriteField(block, 0, 2, e.chance.OneIn(8) ? e.chance.Below(4) : 1 + e.chance.Below(2));
    WriteField(block, 2, 2, AesVendorId);
    block[4] = strength;
    // The entry's real method is saved here before the header's method is replaced below; after
    // that it would be lost.
    WriteField(block, 5, 2, ReadField(r.fixed, field::LocalMethod, 2));
    std::vector<uint8_t> data(AesSaltSize(strength ? strength : 1) + AesVerifierSize);
    for (uint8_t& b : data) b = static_cast<uint8_t>(e.chance.Bits());
    data.insert(data.end(), r.data.begin(), r.data.end());
    // The authentication code is left as zeros, behind data that was never encrypted.
    data.resize(data.size() + AesCodeSize);
    r.data = data;
    RemoveBlocks(r.extra, AesExtraTag);
    AppendBlock(r.extra, AesExtraTag, block);
    ChangeEntry(e, i, [](ZipRecord& x) {
      WriteField(x.fixed, x.kind == RecordKind::Local ? field::LocalMethod : field::CentralMethod, 2, MethodAes);
    });
  }
  // A separate draw from the one for the method, so a central record may show AES without the
  // encrypted flag, or the flag without AES.
  ChangeEntry(e, i, [&](ZipRecord& x) { SetFlags(x, static_cast<uint16_t>(Flags(x) | FlagEncrypted)); });
}

void ToggleDescriptor(Edit& e) {
  size_t i = PickIndex(e, RecordKind::Local);
  std::vector<ZipRecord>& rs = e.archive.records;
  if (i == rs.size()) return;
  // Read before the flag is flipped, since it decides whether a descriptor is taken away or added.
  bool described = Flags(rs[i]) & FlagDescriptor;
  ChangeEntry(e, i, [&](ZipRecord& x) { SetFlags(x, static_cast<uint16_t>(Flags(x) ^ FlagDescriptor)); });
  if (described) {
    if (i + 1 < rs.size() && rs[i + 1].kind == RecordKind::Descriptor) rs.erase(rs.begin() + static_cast<long>(i) + 1);
    return;
  }
  // The width follows the presence of a ZIP64 block, and one time in eight contradicts it. With
  // the optional signature this gives descriptors of 12, 16, 20 or 24 bytes.
  bool zip64 = FindBlock(rs[i].extra, Zip64ExtraTag).found != e.chance.OneIn(8);
  bool signature = !e.chance.OneIn(4);
  int width = zip64 ? 8 : 4;
  ZipRecord d{RecordKind::Descriptor, std::vector<uint8_t>((signature ? 4 : 0) + 4 + 2 * width), {}, {}, {}, {}};
  size_t at = 0;
  if (signature) WriteField(d.fixed, 0, 4, DescriptorSignature), at = 4;
  WriteField(d.fixed, at, 4, ReadField(rs[i].fixed, field::LocalCrc, 4));
  WriteField(d.fixed, at + 4, width, rs[i].data.size());
  WriteField(d.fixed, at + 4 + width, width, ReadField(rs[i].fixed, field::LocalUncompressed, 4));
  // Must come after the descriptor has copied the CRC and size. Half the time the header keeps its
  // numbers beside the descriptor's.
  if (e.chance.OneIn(2))
    for (size_t f : {field::LocalCrc, field::LocalCompressed, field::LocalUncompressed}) WriteField(rs[i].fixed, f, 4, 0);
  rs.insert(rs.begin() + static_cast<long>(i) + 1, d);
}

void ChangeMethodOrFlags(Edit& e) {
  size_t i = PickIndex(e, RecordKind::Local);
  if (i == e.archive.records.size()) return;
  static const std::vector<uint16_t> methods = {MethodStored, MethodDeflated, 9, 12, MethodLzma, MethodZstd, MethodAes, 0xFFFF};
  static const std::vector<uint16_t> bits = {FlagEncrypted, FlagDescriptor, FlagLzmaEndMarker, FlagStrongEncryption,
                                             FlagUtf8, 0x2000, 0x0006};
  // Drawn outside the lambda, so that the local and the central record receive the same method or
  // flag when both are changed.
  uint16_t method = e.chance.Pick(methods), bit = e.chance.Pick(bits);
  bool flag = e.chance.OneIn(2);
  ChangeEntry(e, i, [&](ZipRecord& x) {
    if (flag) SetFlags(x, static_cast<uint16_t>(Flags(x) ^ bit));
    else WriteField(x.fixed, x.kind == RecordKind::Local ? field::LocalMethod : field::CentralMethod, 2, method);
  });
}

// The data of an entry changed by libFuzzer's byte mutations, or made anew (stored or deflated,
// with the right CRC-32).
void ChangeData(Edit& e) {
  size_t i = PickIndex(e, RecordKind::Local);
  if (i == e.archive.records.size()) return;
  ZipRecord& r = e.archive.records[i];
  if (e.chance.OneIn(2)) {
    ZipRecord made = MadeEntry(e.chance, r.name);
    // Takes over the fields from the method up to the name's length: method, time, date, CRC-32
    // and both sizes. The entry keeps its flags, name and extra field, and its central record is
    // not changed here.
    std::copy(made.fixed.begin() + field::LocalMethod, made.fixed.begin() + field::LocalNameLength, r.fixed.begin() + field::LocalMethod);
    r.data = made.data;
    return;
  }
  size_t room = std::min<size_t>(e.maxSize / 2, r.data.size() + 256);
  std::vector<uint8_t> data = r.data;
  data.resize(room);
  data.resize(LLVMFuzzerMutate(data.data(), r.data.size(), room));
  r.data = data;
}

void Mutate(Edit& e) {
  using Change = void (*)(Edit&);
  // Repetition sets the weight: AttackNumber holds 3 of the 14 places. A change that finds no
  // fitting record may leave the archive as it was.
  static const Change changes[] = {AttackNumber, AttackNumber, AttackNumber, RenameEntry,     MakeLinkOrMode,
                                   AddNeighbour, AddZip64Block, DamageZip64Block, AddZip64End, Reorder,
                                   Encrypt,      ToggleDescriptor, ChangeMethodOrFlags, ChangeData};
  changes[e.chance.Below(sizeof changes / sizeof changes[0])](e);
}

bool HasEntries(const ZipArchive& a) {
  for (const ZipRecord& r : a.records)
    if (r.kind == RecordKind::Local || r.kind == RecordKind::Central) return true;
  return false;
}

// The records written out, now and then a length that lies, and libFuzzer's byte mutations
// over the whole; 0 where nothing or too much is left.
size_t Finish(Edit& e, uint8_t* out, size_t maxSize) {
  std::vector<uint64_t> offsets;
  std::vector<uint8_t> bytes = WriteArchive(e.archive, &offsets);
  if (e.chance.OneIn(16)) LieAboutLength(bytes, e.archive, offsets, e.chance);
  // Leaves before `out` is touched. MutateArchive passes its input as `out` and depends on finding
  // it whole when the result is 0.
  if (bytes.empty() || bytes.size() > maxSize) return 0;
  std::memcpy(out, bytes.data(), bytes.size());
  size_t size = bytes.size();
  if (e.chance.OneIn(8)) size = LLVMFuzzerMutate(out, size, maxSize);
  return size;
}

size_t Changed(Edit& e, uint8_t* out, size_t maxSize) {
  // Without a local or central record there is little to change, so three times in four the input
  // goes to the byte mutations; otherwise the changes may build entries from nothing.
  if (!HasEntries(e.archive) && !e.chance.OneIn(4)) return 0;
  for (size_t n = 1 + e.chance.Below(3); n > 0; n--) Mutate(e);
  // Skipped one time in four, so that the contradictions the changes made reach the output as they
  // are.
  if (!e.chance.OneIn(4)) MakeConsistent(e.archive);
  // After MakeConsistent, which might otherwise put the number right again.
  if (e.chance.OneIn(3)) AttackNumber(e);
  return Finish(e, out, maxSize);
}
}  // namespace

size_t MutateArchive(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  Chance chance(seed);
  if (chance.OneIn(5)) return LLVMFuzzerMutate(data, size, maxSize);
  // The records own their bytes, so Finish may write the result over `data`.
  Edit e{ParseArchive(data, size), chance, maxSize};
  size_t changed = Changed(e, data, maxSize);
  return changed ? changed : LLVMFuzzerMutate(data, size, maxSize);
}

size_t CrossArchives(const uint8_t* first, size_t firstSize, const uint8_t* second, size_t secondSize, uint8_t* out,
                     size_t maxSize, unsigned seed) {
  Chance chance(seed);
  ZipArchive a = ParseArchive(first, firstSize), b = ParseArchive(second, secondSize);
  std::vector<ZipRecord> spliced;
  // Descriptors are taken in the pass for local entries, which keeps each behind the entry it
  // followed. Records are moved out of their archives, but each is taken in one pass alone. Kinds
  // named in none of the loops are dropped.
  if (chance.OneIn(2)) {
    // The entries of both, then the central records of both, then the end of the second.
    for (RecordKind kind : {RecordKind::Local, RecordKind::Central})
      for (ZipArchive* from : {&a, &b})
        for (ZipRecord& r : from->records)
          if (r.kind == kind || (kind == RecordKind::Local && r.kind == RecordKind::Descriptor)) spliced.push_back(std::move(r));
    for (ZipRecord& r : b.records)
      if (r.kind == RecordKind::Zip64End || r.kind == RecordKind::Zip64Locator || r.kind == RecordKind::End)
        spliced.push_back(std::move(r));
  } else {
    // The + 1 lets a cut fall behind the last record. The start of the first archive up to cutA is
    // joined to the rest of the second from cutB, and either part may be empty.
    size_t cutA = chance.Below(a.records.size() + 1), cutB = chance.Below(b.records.size() + 1);
    spliced.assign(std::make_move_iterator(a.records.begin()), std::make_move_iterator(a.records.begin() + static_cast<long>(cutA)));
    spliced.insert(spliced.end(), std::make_move_iterator(b.records.begin() + static_cast<long>(cutB)),
                   std::make_move_iterator(b.records.end()));
  }
  Edit e{ZipArchive{std::move(spliced)}, chance, maxSize};
  if (!chance.OneIn(4)) MakeConsistent(e.archive);
  size_t size = Finish(e, out, maxSize);
  if (size) return size;
  // Nothing fit to use came out, so the first input is passed on, cut to `maxSize`.
  size = std::min(firstSize, maxSize);
  std::memcpy(out, first, size);
  return size;
}
