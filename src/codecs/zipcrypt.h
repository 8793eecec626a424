// Traditional ZIP encryption: the three keys, their update and the keystream byte.
#pragma once
#include <cstdint>

// The bytes in front of an entry's data that set the keys for it and check the password.
constexpr uint16_t EncryptionHeaderSize = 12;

struct ZipKeysRecord {
  uint32_t key0, key1, key2;
};
// The program thread's keys, which InitKeys, UpdateKeys, DecryptByte and DecryptBytes work on.
extern ZipKeysRecord ZipKeys;

// The keys after `password`, from the published initial values.
ZipKeysRecord KeysOf(const char* password);
void InitKeys(const char* password);
void UpdateKeys(uint8_t plain);
uint8_t DecryptByte();
// Decrypts in place, the keys advancing with every plain byte.
void DecryptBytes(uint8_t* bytes, uint32_t count);
// The same with keys of the caller's, as entries decrypted ahead need.
void DecryptWith(ZipKeysRecord& keys, uint8_t* bytes, uint32_t count);
// Encrypts in place, the keys advancing with every plain byte, as the maker needs.
void EncryptWith(ZipKeysRecord& keys, uint8_t* bytes, uint32_t count);
