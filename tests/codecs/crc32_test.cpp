#include "codecs/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/deflate_streams.h"
#include "support/inflate_runner.h"
#include "support/tools.h"

namespace {
// Starts from all ones and inverts the result, as CRC-32 requires. pieceSize must be 1 to 65535: 0
// would never advance and more would not fit the cast. 100 bytes in pieces of 63 become calls of
// 63 and 37.
uint32_t Crc(const Bytes& data, size_t pieceSize) {
  CrcValue = 0xFFFFFFFFu;
  for (size_t at = 0; at < data.size(); at += pieceSize) {
    size_t n = std::min(pieceSize, data.size() - at);
    UpdateCrc(data.data() + at, static_cast<uint16_t>(n));
  }
  return ~CrcValue;
}

class Crc32 : public ::testing::Test {
 protected:
  void SetUp() override { BuildCrcTable(); }
};

TEST_F(Crc32, TableHoldsTheReflectedPolynomialEntries) {
  EXPECT_EQ(CrcTable[0], 0u);
  EXPECT_EQ(CrcTable[1], 0x77073096u);
  EXPECT_EQ(CrcTable[128], 0xEDB88320u);
  EXPECT_EQ(CrcTable[255], 0x2D02EF8Du);
}

TEST_F(Crc32, CheckValueAndEmptyInput) {
  EXPECT_EQ(Crc(ToBytesOf("123456789"), 9), 0xCBF43926u);
  EXPECT_EQ(Crc({}, 1), 0u);
}

TEST_F(Crc32, AgreesWithZlibInAnyPiecesWithAndWithoutFolding) {
  Bytes data = RandomSample(100003);
  uint32_t expected = crc32(0, data.data(), static_cast<uInt>(data.size()));
  // The switch is global, so its value is kept and put back for later tests.
  bool folding = CrcFoldingEnabled;
  for (bool fold : {folding, false}) {
    CrcFoldingEnabled = fold;
    for (size_t piece : {1, 3, 15, 16, 17, 63, 64, 65, 80, 127, 2048, 65535})
      EXPECT_EQ(Crc(data, piece), expected) << "pieces of " << piece << (fold ? " folded" : "");
  }
  CrcFoldingEnabled = folding;
}

TEST_F(Crc32, UnalignedStartsAgree) {
  Bytes data = RandomSample(300);
  for (size_t offset = 0; offset < 16; offset++) {
    Bytes tail(data.begin() + offset, data.end());
    EXPECT_EQ(Crc(tail, tail.size()), crc32(0, tail.data(), static_cast<uInt>(tail.size())));
  }
}
}  // namespace

// Two pieces' checksums give the whole's, at every split of a sample and for long second pieces
// (the lengths' high bits), as zlib's crc32_combine gives it.
TEST_F(Crc32, CombinedPiecesGiveTheWhole) {
  Bytes data = RandomSample(3000, 9);
  uint32_t whole = ~CrcUpdate(0xFFFFFFFFu, data.data(), static_cast<uint32_t>(data.size()));
  for (size_t split = 0; split <= data.size(); split += 37) {
    uint32_t a = ~CrcUpdate(0xFFFFFFFFu, data.data(), static_cast<uint32_t>(split));
    uint32_t b = ~CrcUpdate(0xFFFFFFFFu, data.data() + split, static_cast<uint32_t>(data.size() - split));
    EXPECT_EQ(CrcCombine(a, b, data.size() - split), whole) << split;
  }
  for (uint64_t length : {uint64_t{1} << 31, (uint64_t{5} << 32) + 12345})
    EXPECT_EQ(CrcCombine(0x12345678u, 0x9ABCDEF0u, length),
              crc32_combine64(0x12345678u, 0x9ABCDEF0u, static_cast<z_off64_t>(length)));
}
