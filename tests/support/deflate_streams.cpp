/*
 * Produces and takes apart deflate data for tests. zlib, run in raw mode both ways, makes and
 * checks whole streams, while BitWriter and the fixed-code helpers put one together symbol by
 * symbol. The gzip and ZIP readers strip the container down to its compressed bytes, which
 * ZlibInflate can take when they are deflated. The sample generators are seeded, so the same size
 * and seed give the same bytes.
 */
#include "support/deflate_streams.h"

#include <zlib.h>

#include <cstring>
#include <random>
#include <stdexcept>

Bytes ZlibDeflate(const Bytes& data, const ZlibSettings& settings) {
  z_stream z{};
  // Negative window bits select raw deflate, with no zlib header or checksum around it.
  if (deflateInit2(&z, settings.level, Z_DEFLATED, -settings.windowBits, settings.memLevel, settings.strategy) != Z_OK)
    throw std::runtime_error("deflateInit2");
  Bytes out(deflateBound(&z, data.size()) + 64 + data.size() / 8);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  size_t step = settings.flush ? settings.flushEvery : data.size();
  size_t done = 0;
  // With a flush mode set, 10 bytes and flushEvery 4 go in as 4, 4 and 2, the last with Z_FINISH.
  // Empty data still makes one pass, which writes a complete empty stream.
  do {
    size_t piece = std::min(step ? step : data.size(), data.size() - done);
    z.next_in = const_cast<Bytef*>(data.data() + done);
    z.avail_in = static_cast<uInt>(piece);
    done += piece;
    int mode = done == data.size() ? Z_FINISH : settings.flush;
    int rc;
    // A flush is complete only when deflate returns with output room left, so a full buffer calls
    // for another round even after the input is used up.
    do {
      if (z.avail_out == 0) {
        size_t used = out.size();
        out.resize(out.size() * 2);
        z.next_out = out.data() + used;
        z.avail_out = static_cast<uInt>(out.size() - used);
      }
      rc = deflate(&z, mode);
    } while (mode == Z_FINISH ? rc != Z_STREAM_END : (z.avail_in != 0 || z.avail_out == 0));
  } while (done < data.size());
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes ZlibInflate(const Bytes& stream) {
  z_stream z{};
  // The 15-bit window is the largest, so streams made with any smaller window decode too.
  inflateInit2(&z, -15);
  Bytes out;
  uint8_t chunk[65536];
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int rc;
  do {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    // Appending before rc is tested keeps the bytes that arrive together with Z_STREAM_END. A
    // truncated stream ends the loop with Z_BUF_ERROR and throws below.
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
  } while (rc == Z_OK);
  inflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("zlib inflate failed");
  return out;
}

BitWriter& BitWriter::Bits(uint32_t value, int count) {
  for (int i = 0; i < count; i++) {
    pending_ |= ((value >> i) & 1u) << pendingCount_;
    if (++pendingCount_ == 8) {
      bytes_.push_back(static_cast<uint8_t>(pending_));
      pending_ = 0;
      pendingCount_ = 0;
    }
  }
  return *this;
}

// Feeds the bits to Bits one at a time from the top: Code(3, 3) sends 0, 1, 1, which an empty
// pending_ holds as 6.
BitWriter& BitWriter::Code(uint32_t code, int length) {
  for (int i = length - 1; i >= 0; i--) Bits((code >> i) & 1u, 1);
  return *this;
}

BitWriter& BitWriter::AlignToByte() {
  // On a boundary nothing may be added, as Bits(0, 8) would append a whole zero byte.
  if (pendingCount_) Bits(0, 8 - pendingCount_);
  return *this;
}

// Does not align first, so the value can straddle two bytes; stored-block fields need AlignToByte
// before them.
BitWriter& BitWriter::Byte(uint8_t value) { return Bits(value, 8); }

Bytes BitWriter::Finish() {
  AlignToByte();
  return bytes_;
}

// The ranges follow deflate's fixed code: 65 becomes 0x71 in 8 bits, 144 becomes 0x190 in 9, and
// the end of block, 256, is seven zero bits. Extra bits of a length symbol are left to the caller.
void FixedLiteral(BitWriter& w, unsigned symbol) {
  if (symbol < 144) w.Code(0x30 + symbol, 8);
  else if (symbol < 256) w.Code(0x190 + symbol - 144, 9);
  else if (symbol < 280) w.Code(symbol - 256, 7);
  else w.Code(0xC0 + symbol - 280, 8);
}

void FixedDistance(BitWriter& w, unsigned code) { w.Code(code, 5); }

namespace {
uint32_t Get16(const Bytes& b, size_t at) { return b.at(at) | b.at(at + 1) << 8; }
uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }
}  // namespace

Bytes RawFromGzip(const Bytes& gzip) {
  // 18 bytes are the 10-byte fixed header plus the 8-byte trailer of CRC-32 and size.
  if (gzip.size() < 18 || gzip[0] != 0x1F || gzip[1] != 0x8B) throw std::runtime_error("not gzip");
  uint8_t flags = gzip[3];
  size_t at = 10;
  // The optional fields must be skipped in this order, as they lie in the file. With only a name
  // "a.txt", at moves from 10 to 16, past the zero byte.
  if (flags & 4) at += 2 + Get16(gzip, at);
  if (flags & 8) while (gzip.at(at++) != 0) {}
  if (flags & 16) while (gzip.at(at++) != 0) {}
  if (flags & 2) at += 2;
  return Bytes(gzip.begin() + at, gzip.end() - 8);
}

std::vector<ZipMember> ReadZipMembers(const Bytes& zip) {
  // The end record is 22 bytes long without a comment; stepping back from there finds it when a
  // comment follows.
  size_t end = zip.size() - 22;
  while (Get32(zip, end) != 0x06054B50) {
    if (end == 0) throw std::runtime_error("no end record");
    end--;
  }
  unsigned count = Get16(zip, end + 10);
  size_t at = Get32(zip, end + 16);
  std::vector<ZipMember> members;
  for (unsigned i = 0; i < count; i++) {
    if (Get32(zip, at) != 0x02014B50) throw std::runtime_error("bad central record");
    ZipMember m;
    m.flags = Get16(zip, at + 8);
    m.method = Get16(zip, at + 10);
    m.modTime = Get16(zip, at + 12);
    m.crc = Get32(zip, at + 16);
    m.compressedSize = Get32(zip, at + 20);
    m.size = Get32(zip, at + 24);
    unsigned nameLength = Get16(zip, at + 28), extraLength = Get16(zip, at + 30), commentLength = Get16(zip, at + 32);
    size_t local = Get32(zip, at + 42);
    m.name.assign(zip.begin() + at + 46, zip.begin() + at + 46 + nameLength);
    m.extra.assign(zip.begin() + at + 46 + nameLength, zip.begin() + at + 46 + nameLength + extraLength);
    // The local header has its own extra length, which can differ from the central one, so the
    // data position must come from here.
    size_t localExtra = local + 30 + Get16(zip, local + 26), data = localExtra + Get16(zip, local + 28);
    m.localExtra.assign(zip.begin() + localExtra, zip.begin() + data);
    m.data.assign(zip.begin() + data, zip.begin() + data + m.compressedSize);
    members.push_back(m);
    at += 46 + nameLength + extraLength + commentLength;
  }
  return members;
}

Bytes TextSample(size_t size, uint32_t seed) {
  static const char* words[] = {"der ", "Datei ", "entpacken ", "archive ", "the ", "of ", "Verzeichnis ", "und ",
                                "compression ", "window ", "\n", "Stowly ", "self-extractor ", "is ", "a ", "file, "};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    // The modulus must match the number of words in the table.
    const char* w = words[rng() % 16];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(size);
  return out;
}

Bytes BinarySample(size_t size, uint32_t seed) {
  // Records of small integers with repeats: like executable or table data.
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    uint32_t kind = rng() % 4;
    if (kind == 0) {
      uint32_t v = rng() % 1024;
      for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    } else if (kind == 1 && out.size() > 64) {
      size_t back = 1 + rng() % 64, n = 4 + rng() % 32;
      // Copying byte by byte lets a repeat overlap itself: with back 1, the last byte becomes a
      // run of n. The size test above keeps back within the data.
      for (size_t i = 0; i < n; i++) out.push_back(out[out.size() - back]);
    } else {
      out.push_back(static_cast<uint8_t>(rng() % 16));
    }
  }
  out.resize(size);
  return out;
}

Bytes RandomSample(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}
