#include "codecs/zipcrypt.h"

#include "codecs/crc32.h"

ZipKeysRecord ZipKeys;

namespace {
// The order matters: the new key0 feeds key1, and the new key1's top byte feeds key2. The
// arithmetic wraps at 32 bits.
inline void Advance(ZipKeysRecord& k, uint8_t plain) {
  k.key0 = CrcTable[(k.key0 ^ plain) & 0xFF] ^ (k.key0 >> 8);
  k.key1 = (k.key1 + (k.key0 & 0xFF)) * 134775813u + 1;
  k.key2 = CrcTable[(k.key2 ^ (k.key1 >> 24)) & 0xFF] ^ (k.key2 >> 8);
}

// A key2 of 0x34567890 gives t = 0x7892, and 0x7892 * 0x7893 shifted right by 8 ends in the byte
// 0xAB. The product is unsigned because it can exceed a signed 32-bit int.
inline uint8_t Keystream(const ZipKeysRecord& k) {
  uint16_t t = static_cast<uint16_t>(k.key2 | 2);
  return static_cast<uint8_t>((static_cast<uint32_t>(t) * (t ^ 1)) >> 8);
}
}  // namespace

ZipKeysRecord KeysOf(const char* password) {
  ZipKeysRecord keys = {0x12345678u, 0x23456789u, 0x34567890u};
  for (const char* p = password; *p; p++) Advance(keys, static_cast<uint8_t>(*p));
  return keys;
}

void InitKeys(const char* password) { ZipKeys = KeysOf(password); }

void UpdateKeys(uint8_t plain) { Advance(ZipKeys, plain); }

// Leaves the keys as they are; the caller passes the resulting plain byte to UpdateKeys before the
// next call.
uint8_t DecryptByte() { return Keystream(ZipKeys); }

// The keys stay in locals: stores through the byte pointer could otherwise alias them, and a
// second thread that decrypts must not write to memory shared with the first byte by byte.
void DecryptWith(ZipKeysRecord& keys, uint8_t* bytes, uint32_t count) {
  ZipKeysRecord k = keys;
  for (uint32_t i = 0; i < count; i++) {
    uint8_t plain = bytes[i] ^ Keystream(k);
    bytes[i] = plain;
    Advance(k, plain);
  }
  keys = k;
}

void DecryptBytes(uint8_t* bytes, uint32_t count) { DecryptWith(ZipKeys, bytes, count); }

void EncryptWith(ZipKeysRecord& keys, uint8_t* bytes, uint32_t count) {
  ZipKeysRecord k = keys;
  for (uint32_t i = 0; i < count; i++) {
    // Kept because the keys advance with the plain byte, which the next line overwrites.
    uint8_t plain = bytes[i];
    bytes[i] = plain ^ Keystream(k);
    Advance(k, plain);
  }
  keys = k;
}
