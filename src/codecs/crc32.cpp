#include "codecs/crc32.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

uint32_t CrcTable[256];
uint32_t CrcValue;
bool CrcFoldingEnabled;

namespace {
constexpr int SliceCount = 16;
// CrcSlices[k][i]: the register after byte i followed by k zero bytes, so that sixteen
// bytes fold into the register with one lookup each. Slice 0 is CrcTable itself.
uint32_t CrcSlices[SliceCount][256];

uint64_t LoadLittleEndian64(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

uint32_t SliceSixteenBytes(uint32_t crc, const uint8_t* bytes) {
  uint64_t low = LoadLittleEndian64(bytes) ^ crc;
  uint64_t high = LoadLittleEndian64(bytes + 8);
  uint32_t result = 0;
  for (int i = 0; i < 8; i++) {
    result ^= CrcSlices[15 - i][(low >> (8 * i)) & 0xFF];
    result ^= CrcSlices[7 - i][(high >> (8 * i)) & 0xFF];
  }
  return result;
}

#if defined(__x86_64__)
constexpr uint32_t FoldingMinimum = 64;

#define STOWLY_CLMUL __attribute__((target("pclmul,sse4.1")))

STOWLY_CLMUL inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// One lane carried forward over the distance that k stands for, with the next data added.
STOWLY_CLMUL inline __m128i Fold(__m128i lane, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x11), _mm_clmulepi64_si128(lane, k, 0x00)), next);
}

// Carry-less multiplication folds 64 bytes per step into four 128-bit lanes, then reduces
// them to the 32-bit register (the bit-reflected constants of the CRC-32 polynomial).
// `length` is a multiple of 16 and at least 64.
STOWLY_CLMUL uint32_t FoldBlocks(uint32_t crc, const uint8_t* bytes, uint32_t length) {
  const __m128i fold4 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i fold1 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i fold64 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  __m128i x1 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(bytes + 16), x3 = Load(bytes + 32), x4 = Load(bytes + 48);
  bytes += 64;
  length -= 64;
  for (; length >= 64; length -= 64, bytes += 64) {
    x1 = Fold(x1, fold4, Load(bytes));
    x2 = Fold(x2, fold4, Load(bytes + 16));
    x3 = Fold(x3, fold4, Load(bytes + 32));
    x4 = Fold(x4, fold4, Load(bytes + 48));
  }
  x1 = Fold(Fold(Fold(x1, fold1, x2), fold1, x3), fold1, x4);
  for (; length >= 16; length -= 16, bytes += 16) x1 = Fold(x1, fold1, Load(bytes));

  x2 = _mm_clmulepi64_si128(x1, fold1, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), fold64, 0x00), x2);

  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), barrett, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, x2), 1));
}
#endif
}  // namespace

void BuildCrcTable() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; bit++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    CrcTable[i] = c;
  }
  std::memcpy(CrcSlices[0], CrcTable, sizeof CrcTable);
  for (int k = 1; k < SliceCount; k++)
    for (int i = 0; i < 256; i++) {
      uint32_t c = CrcSlices[k - 1][i];
      CrcSlices[k][i] = (c >> 8) ^ CrcTable[c & 0xFF];
    }
#if defined(__x86_64__)
  CrcFoldingEnabled = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#endif
}

uint32_t CrcUpdate(uint32_t crc, const uint8_t* bytes, uint32_t count) {
#if defined(__x86_64__)
  if (CrcFoldingEnabled && count >= FoldingMinimum) {
    uint32_t folded = count & ~15u;
    crc = FoldBlocks(crc, bytes, folded);
    bytes += folded;
    count -= folded;
  }
#endif
  for (; count >= 16; count -= 16, bytes += 16) crc = SliceSixteenBytes(crc, bytes);
  for (; count > 0; count--) crc = CrcTable[(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
  return crc;
}

void UpdateCrc(const uint8_t* bytes, uint32_t count) { CrcValue = CrcUpdate(CrcValue, bytes, count); }

namespace {
// a times b modulo the polynomial, both reflected (x^0 in the high bit).
uint32_t MultiplyModulo(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t bit = 1u << 31; bit; bit >>= 1) {
    if (a & bit) product ^= b;
    b = b & 1 ? (b >> 1) ^ 0xEDB88320u : b >> 1;
  }
  return product;
}

// x to the power 8n modulo the polynomial, by squares: x^(2^k) for k from 3 up.
uint32_t PowerOfEightN(uint64_t n) {
  uint32_t result = 1u << 31, square = 1u << 30;  // x^0, x^1
  for (int k = 0; k < 3; k++) square = MultiplyModulo(square, square);
  for (; n; n >>= 1) {
    if (n & 1) result = MultiplyModulo(square, result);
    square = MultiplyModulo(square, square);
  }
  return result;
}
}  // namespace

uint32_t CrcCombine(uint32_t first, uint32_t second, uint64_t secondLength) {
  return MultiplyModulo(PowerOfEightN(secondLength), first) ^ second;
}
