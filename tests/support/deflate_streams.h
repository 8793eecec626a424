// Deflate streams for tests: zlib's with chosen parameters, streams written bit by bit,
// and the raw data inside gzip and ZIP files made by other tools.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct ZlibSettings {
  int level = 6;
  int strategy = 0;
  int windowBits = 15;
  int memLevel = 8;
  int flush = 0;         // Z_SYNC_FLUSH or Z_FULL_FLUSH every flushEvery bytes, or 0
  size_t flushEvery = 0;
};
Bytes ZlibDeflate(const Bytes& data, const ZlibSettings& settings = {});
Bytes ZlibInflate(const Bytes& stream);

// Writes bits least significant first, as deflate packs them.
class BitWriter {
 public:
  BitWriter& Bits(uint32_t value, int count);
  // A Huffman code of `length` bits, sent most significant bit first.
  BitWriter& Code(uint32_t code, int length);
  BitWriter& AlignToByte();
  BitWriter& Byte(uint8_t value);
  Bytes Finish();

 private:
  Bytes bytes_;
  uint32_t pending_ = 0;
  int pendingCount_ = 0;
};

// Fixed-code symbols.
void FixedLiteral(BitWriter& w, unsigned symbol);
void FixedDistance(BitWriter& w, unsigned code);

Bytes RawFromGzip(const Bytes& gzip);
struct ZipMember {
  std::string name;
  uint16_t flags, method, modTime;
  uint32_t crc, compressedSize, size;
  Bytes data;  // as stored, after the local header
  Bytes extra, localExtra;  // the central record's extra field, the local header's
};
// Reads the members through the central directory.
std::vector<ZipMember> ReadZipMembers(const Bytes& zip);

Bytes TextSample(size_t size, uint32_t seed = 1);
Bytes BinarySample(size_t size, uint32_t seed = 2);
Bytes RandomSample(size_t size, uint32_t seed = 3);
