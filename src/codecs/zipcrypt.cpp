#include "codecs/zipcrypt.h"

#include "codecs/crc32.h"

ZipKeysRecord ZipKeys;

void InitKeys(const char* password) {
  ZipKeys = {0x12345678u, 0x23456789u, 0x34567890u};
  for (const char* p = password; *p; p++) UpdateKeys(static_cast<uint8_t>(*p));
}

void UpdateKeys(uint8_t plain) {
  ZipKeys.key0 = CrcTable[(ZipKeys.key0 ^ plain) & 0xFF] ^ (ZipKeys.key0 >> 8);
  ZipKeys.key1 = (ZipKeys.key1 + (ZipKeys.key0 & 0xFF)) * 134775813u + 1;
  ZipKeys.key2 = CrcTable[(ZipKeys.key2 ^ (ZipKeys.key1 >> 24)) & 0xFF] ^ (ZipKeys.key2 >> 8);
}

uint8_t DecryptByte() {
  uint16_t t = static_cast<uint16_t>(ZipKeys.key2 | 2);
  return static_cast<uint8_t>((static_cast<uint32_t>(t) * (t ^ 1)) >> 8);
}

void DecryptBytes(uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    bytes[i] ^= DecryptByte();
    UpdateKeys(bytes[i]);
  }
}
