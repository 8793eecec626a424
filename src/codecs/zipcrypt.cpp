#include "codecs/zipcrypt.h"

#include "codecs/crc32.h"

ZipKeysRecord ZipKeys;

void InitKeys(const char* password) {
  ZipKeys = {0x12345678u, 0x23456789u, 0x34567890u};
  for (const char* p = password; *p; p++) UpdateKeys(static_cast<uint8_t>(*p));
}

namespace {
inline void Advance(ZipKeysRecord& k, uint8_t plain) {
  k.key0 = CrcTable[(k.key0 ^ plain) & 0xFF] ^ (k.key0 >> 8);
  k.key1 = (k.key1 + (k.key0 & 0xFF)) * 134775813u + 1;
  k.key2 = CrcTable[(k.key2 ^ (k.key1 >> 24)) & 0xFF] ^ (k.key2 >> 8);
}

inline uint8_t Keystream(const ZipKeysRecord& k) {
  uint16_t t = static_cast<uint16_t>(k.key2 | 2);
  return static_cast<uint8_t>((static_cast<uint32_t>(t) * (t ^ 1)) >> 8);
}
}  // namespace

void UpdateKeys(uint8_t plain) { Advance(ZipKeys, plain); }

uint8_t DecryptByte() { return Keystream(ZipKeys); }

// The keys stay in locals: stores through `bytes` could otherwise alias them, and a second
// thread that decrypts must not write to memory shared with the first one byte by byte.
void DecryptBytes(uint8_t* bytes, uint32_t count) {
  ZipKeysRecord keys = ZipKeys;
  for (uint32_t i = 0; i < count; i++) {
    bytes[i] ^= Keystream(keys);
    Advance(keys, bytes[i]);
  }
  ZipKeys = keys;
}
