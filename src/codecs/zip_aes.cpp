/*
 * Encrypts or decrypts one archive entry chunk by chunk, in place, and keeps an authentication
 * code over its encrypted bytes. A record goes through ZipAesInit, then ZipAesDeriveKeys, then
 * ZipAesDecrypt or ZipAesEncrypt for its chunks in order, then one call that ends the code. Both
 * directions share ApplyKeystream, which keeps the counter and an unfinished keystream block in
 * the record, so a chunk may end at any byte.
 */
#include "codecs/zip_aes.h"

#include <mbedtls/pkcs5.h>
#include <mbedtls/platform_util.h>

#include <cstring>

namespace {
constexpr size_t BlockSize = 16;
// Counter blocks encrypted at a time: independent blocks, which the processor's AES
// instructions work on side by side.
constexpr size_t BatchBlocks = 32;
constexpr size_t HmacSha1Size = 20;

// The library fills its tables for AES in software and asks the processor about its AES
// instructions at its first key set-up, in variables of its own without a lock: that is done
// once, before a second thread can set up keys.
void PrepareLibrary() {
  // C++ runs a local static's initialiser once and makes other threads wait for it, so later calls
  // cost little more than a check.
  static const bool prepared = [] {
    mbedtls_aes_context cipher;
    mbedtls_aes_init(&cipher);
    const uint8_t key[16] = {};
    mbedtls_aes_setkey_enc(&cipher, key, 128);
    mbedtls_aes_free(&cipher);
    return true;
  }();
  (void)prepared;
}

// Counter blocks: the block's number as a little-endian number of 16 bytes.
void FillCounterBlocks(ZipAesRecord& r, uint8_t* blocks, size_t count) {
  // Counter 258 gives the bytes 2 and 1, then fourteen zeros. The record's counter moves on with
  // each block, so the next call continues the sequence.
  for (size_t i = 0; i < count; i++, blocks += BlockSize) {
    uint64_t counter = r.counter++;
    for (int b = 0; b < 8; b++) blocks[b] = static_cast<uint8_t>(counter >> (8 * b));
    std::memset(blocks + 8, 0, 8);
  }
}

void EncryptBlocks(ZipAesRecord& r, uint8_t* blocks, size_t count) {
  for (size_t i = 0; i < count; i++, blocks += BlockSize) mbedtls_aes_crypt_ecb(&r.cipher, MBEDTLS_AES_ENCRYPT, blocks, blocks);
}

void XorInto(uint8_t* bytes, const uint8_t* keystream, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    // Copies through memcpy allow any alignment of the two buffers, and XOR gives the same bytes
    // in either byte order.
    uint64_t data, key;
    std::memcpy(&data, bytes + i, 8);
    std::memcpy(&key, keystream + i, 8);
    data ^= key;
    std::memcpy(bytes + i, &data, 8);
  }
  for (; i < count; i++) bytes[i] ^= keystream[i];
}

// A first chunk of 20 bytes uses block 1 whole and 4 bytes of block 2, leaving keystreamUsed at 4.
// A next chunk of 30 takes the 12 bytes left, then block 3, then 2 bytes of block 4.
void ApplyKeystream(ZipAesRecord& r, uint8_t* bytes, size_t count) {
  while (count > 0 && r.keystreamUsed < BlockSize) {
    *bytes++ ^= r.keystream[r.keystreamUsed++];
    count--;
  }
  uint8_t blocks[BatchBlocks * BlockSize];
  while (count >= BlockSize) {
    size_t n = count / BlockSize < BatchBlocks ? count / BlockSize : BatchBlocks;
    FillCounterBlocks(r, blocks, n);
    EncryptBlocks(r, blocks, n);
    XorInto(bytes, blocks, n * BlockSize);
    bytes += n * BlockSize;
    count -= n * BlockSize;
  }
  // Bytes are left here only when the saved block is used up, so r.keystream is free to be
  // overwritten.
  if (count > 0) {
    FillCounterBlocks(r, r.keystream, 1);
    EncryptBlocks(r, r.keystream, 1);
    XorInto(bytes, r.keystream, count);
    r.keystreamUsed = static_cast<uint8_t>(count);
  }
  mbedtls_platform_zeroize(blocks, sizeof blocks);
}
}  // namespace

void ZipAesInit(ZipAesRecord& r) {
  mbedtls_aes_init(&r.cipher);
  mbedtls_md_init(&r.code);
  r.codeReady = false;
  r.counter = 1;
  std::memset(r.keystream, 0, sizeof r.keystream);
  r.keystreamUsed = BlockSize;
  std::memset(r.verifier, 0, sizeof r.verifier);
}

bool ZipAesDeriveKeys(ZipAesRecord& r, const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                      uint8_t strength) {
  uint32_t keySize = AesKeySize(strength);
  if (keySize == 0) return false;
  PrepareLibrary();
  if (!r.codeReady) {
    if (mbedtls_md_setup(&r.code, mbedtls_md_info_from_type(MBEDTLS_MD_SHA1), 1) != 0) return false;
    r.codeReady = true;
  }
  // The encryption key, the authentication key, the verifier.
  uint8_t material[2 * AesLargestKeySize + AesVerifierSize];
  // One HMAC context serves the derivation first and the entry's data afterwards, so the start
  // with the authentication key has to come last. With 16-byte keys, the encryption key lies at 0,
  // the authentication key at 16 and the verifier at 32.
  bool derived = mbedtls_pkcs5_pbkdf2_hmac(&r.code, password, passwordLength, salt, AesSaltSize(strength), AesKeyIterations,
                                           2 * keySize + AesVerifierSize, material) == 0 &&
                 mbedtls_aes_setkey_enc(&r.cipher, material, keySize * 8) == 0 &&
                 mbedtls_md_hmac_starts(&r.code, material + keySize, keySize) == 0;
  std::memcpy(r.verifier, material + 2 * keySize, AesVerifierSize);
  mbedtls_platform_zeroize(material, sizeof material);
  r.counter = 1;
  r.keystreamUsed = BlockSize;
  return derived;
}

void ZipAesDecrypt(ZipAesRecord& r, uint8_t* bytes, size_t count) {
  // Has to come before the keystream, which overwrites the encrypted bytes.
  mbedtls_md_hmac_update(&r.code, bytes, count);
  ApplyKeystream(r, bytes, count);
}

void ZipAesEncrypt(ZipAesRecord& r, uint8_t* bytes, size_t count) {
  ApplyKeystream(r, bytes, count);
  mbedtls_md_hmac_update(&r.code, bytes, count);
}

void ZipAesFinishCode(ZipAesRecord& r, uint8_t* code) {
  uint8_t full[HmacSha1Size];
  mbedtls_md_hmac_finish(&r.code, full);
  std::memcpy(code, full, AesCodeSize);
  mbedtls_platform_zeroize(full, sizeof full);
}

bool ZipAesCodeMatches(ZipAesRecord& r, const uint8_t* stored) {
  uint8_t code[AesCodeSize];
  ZipAesFinishCode(r, code);
  uint8_t difference = 0;
  // OR gathers the differing bits, so the loop runs its full length wherever the first difference
  // lies.
  for (uint32_t i = 0; i < AesCodeSize; i++) difference |= code[i] ^ stored[i];
  return difference == 0;
}

void ZipAesWipe(ZipAesRecord& r) {
  // The contexts are freed before the record is zeroed, which would erase their pointers to
  // memory.
  mbedtls_aes_free(&r.cipher);
  mbedtls_md_free(&r.code);
  mbedtls_platform_zeroize(&r, sizeof r);
  // An all-zero record is not a fresh one: with keystreamUsed at 0, ApplyKeystream would take 16
  // zero bytes for keystream and leave that data unchanged.
  ZipAesInit(r);
}
