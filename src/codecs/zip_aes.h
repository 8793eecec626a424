// ZIP AES encryption (AE-1 and AE-2) of one entry: keys derived from the password and the
// entry's salt (PBKDF2-HMAC-SHA1, 1,000 iterations), AES in counter mode with a little-endian
// counter from 1, and an HMAC-SHA1 over the encrypted data whose first 10 bytes the archive
// keeps. The cipher is Mbed TLS's AES; SHA-1, HMAC and PBKDF2 are codecs/hmac_sha1.h. An
// entry's state is a record of the caller's and nothing else is shared, so that entries may be
// worked on side by side on several threads.
#pragma once
#include <mbedtls/aes.h>

#include <cstddef>
#include <cstdint>

#include "codecs/hmac_sha1.h"
#include "format/zip_format.h"

struct ZipAesRecord {
  mbedtls_aes_context cipher;
  HmacSha1Record code;        // over the encrypted data
  uint64_t counter;           // of the next keystream block
  uint8_t keystream[16];      // of a block begun in an earlier chunk
  uint8_t keystreamUsed;      // bytes of it used; 16 when none is left
  uint8_t verifier[AesVerifierSize];  // what the archive stores in front of the data for this password
};

// Before the first use of a record (ZipAesWipe leaves it so too).
void ZipAesInit(ZipAesRecord& r);
// The entry's keys from `password` and its salt of AesSaltSize(strength) bytes, the verifier
// among them; the counter starts at 1. False for an unknown strength.
bool ZipAesDeriveKeys(ZipAesRecord& r, const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                      uint8_t strength);
// Decrypts `count` bytes in place, continuing the keystream from the chunk before; the
// authentication code takes them as they were.
void ZipAesDecrypt(ZipAesRecord& r, uint8_t* bytes, size_t count);
// Encrypts `count` bytes in place; the authentication code takes them encrypted.
void ZipAesEncrypt(ZipAesRecord& r, uint8_t* bytes, size_t count);
// For the ranges of one entry decrypted side by side: a record whose keystream begins `offset`
// bytes into the entry's encrypted data, with the keys (and the authentication code as it
// stands) of `keys`, whose record it does not share. Its ZipAesKeystream decrypts without the
// authentication code, which one record takes over the whole data with ZipAesCodeOnly.
void ZipAesDecryptorAt(const ZipAesRecord& keys, uint64_t offset, ZipAesRecord& part);
void ZipAesKeystream(ZipAesRecord& r, uint8_t* bytes, size_t count);
void ZipAesCodeOnly(ZipAesRecord& r, const uint8_t* bytes, size_t count);
// The authentication code of the data so far, AesCodeSize bytes. Once per entry.
void ZipAesFinishCode(ZipAesRecord& r, uint8_t* code);
// Whether the entry's stored code is the one its data give; compared in constant time. Once per entry.
bool ZipAesCodeMatches(ZipAesRecord& r, const uint8_t* stored);
// Keys and keystream gone.
void ZipAesWipe(ZipAesRecord& r);
