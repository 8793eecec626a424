// HMAC-SHA1 (RFC 2104) with the padded key's inner and outer states worked out once per key,
// and PBKDF2-HMAC-SHA1 (RFC 8018) over it, whose output blocks are worked out side by side.
#pragma once
#include "codecs/sha1.h"

// The states after the key's padded inner block and its padded outer block.
struct HmacSha1Key {
  uint32_t inner[Sha1StateWords];
  uint32_t outer[Sha1StateWords];
};

// A key longer than a block stands for its SHA-1 digest.
void HmacSha1SetKey(HmacSha1Key& k, const uint8_t* key, size_t length);

// An HMAC of a message taken in pieces.
struct HmacSha1Record {
  Sha1Record inner;
  uint32_t outer[Sha1StateWords];
};

void HmacSha1Start(HmacSha1Record& r, const HmacSha1Key& k);
void HmacSha1Update(HmacSha1Record& r, const uint8_t* bytes, size_t count);
// Bytes that would end the SHA-1 block begun (64 where none is).
size_t HmacSha1ToBlockEnd(const HmacSha1Record& r);
// The code; the record holds nothing of the key or the message after it.
void HmacSha1Finish(HmacSha1Record& r, uint8_t code[Sha1DigestSize]);

// `length` bytes of key material from the password and the salt (1 iteration where 0 is given).
void Pbkdf2HmacSha1(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                    uint32_t iterations, uint8_t* key, size_t length);
