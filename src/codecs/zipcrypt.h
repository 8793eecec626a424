// Traditional ZIP encryption: the three keys, their update and the keystream byte.
#pragma once
#include <cstdint>

struct ZipKeysRecord {
  uint32_t key0, key1, key2;
};
extern ZipKeysRecord ZipKeys;

void InitKeys(const char* password);
void UpdateKeys(uint8_t plain);
uint8_t DecryptByte();
// Decrypts in place, the keys advancing with every plain byte.
void DecryptBytes(uint8_t* bytes, uint32_t count);
