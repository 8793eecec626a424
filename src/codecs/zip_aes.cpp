#include "codecs/zip_aes.h"

#include <mbedtls/platform_util.h>
#include <mbedtls/version.h>

#include <cstring>

namespace {
constexpr size_t BlockSize = 16;
// Counter blocks made and encrypted in one turn: as many as one SHA-1 block of data needs.
constexpr size_t TurnBlocks = Sha1BlockSize / BlockSize;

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

// Counter blocks: the block's number as a little-endian number of 16 bytes, each written in
// one piece (the cipher reads it so, and a read of two smaller writes waits for them).
void FillCounterBlocks(ZipAesRecord& r, uint8_t* blocks, size_t count) {
  for (size_t i = 0; i < count; i++, blocks += BlockSize) {
    uint64_t counter[2] = {r.counter++, 0};
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    counter[0] = __builtin_bswap64(counter[0]);
#endif
    std::memcpy(blocks, counter, BlockSize);
  }
}

void EncryptBlocks(ZipAesRecord& r, uint8_t* blocks, size_t count) {
  for (size_t i = 0; i < count; i++, blocks += BlockSize) mbedtls_aes_crypt_ecb(&r.cipher, MBEDTLS_AES_ENCRYPT, blocks, blocks);
}

void XorInto(uint8_t* bytes, const uint8_t* keystream, size_t count) {
  size_t i = 0;
  for (; i + BlockSize <= count; i += BlockSize) {
    uint64_t data[2], key[2];
    std::memcpy(data, bytes + i, BlockSize);
    std::memcpy(key, keystream + i, BlockSize);
    data[0] ^= key[0];
    data[1] ^= key[1];
    std::memcpy(bytes + i, data, BlockSize);
  }
  for (; i < count; i++) bytes[i] ^= keystream[i];
}

// At most one turn's bytes; `blocks` is room for the turn's keystream.
void ApplyKeystream(ZipAesRecord& r, uint8_t* bytes, size_t count, uint8_t (&blocks)[TurnBlocks * BlockSize]) {
  while (count > 0 && r.keystreamUsed < BlockSize) {
    *bytes++ ^= r.keystream[r.keystreamUsed++];
    count--;
  }
  size_t whole = count / BlockSize;
  FillCounterBlocks(r, blocks, whole);
  EncryptBlocks(r, blocks, whole);
  XorInto(bytes, blocks, whole * BlockSize);
  bytes += whole * BlockSize;
  count -= whole * BlockSize;
  if (count > 0) {
    FillCounterBlocks(r, r.keystream, 1);
    EncryptBlocks(r, r.keystream, 1);
    XorInto(bytes, r.keystream, count);
    r.keystreamUsed = static_cast<uint8_t>(count);
  }
}

// The authentication code and the keystream take turns, one SHA-1 block of data each: the
// rounds of a block wait on each other, and the AES instructions run in between. `hashFirst`:
// the code takes the bytes as they come (decryption), else as they become.
void CodeAndKeystream(ZipAesRecord& r, uint8_t* bytes, size_t count, bool hashFirst) {
  uint8_t blocks[TurnBlocks * BlockSize];
  while (count > 0) {
    size_t turn = HmacSha1ToBlockEnd(r.code);
    if (turn > count) turn = count;
    if (hashFirst) HmacSha1Update(r.code, bytes, turn);
    ApplyKeystream(r, bytes, turn, blocks);
    if (!hashFirst) HmacSha1Update(r.code, bytes, turn);
    bytes += turn;
    count -= turn;
  }
  mbedtls_platform_zeroize(blocks, sizeof blocks);
}
}  // namespace

void ZipAesInit(ZipAesRecord& r) {
  mbedtls_aes_init(&r.cipher);
  std::memset(&r.code, 0, sizeof r.code);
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
  // The encryption key, the authentication key, the verifier.
  uint8_t material[2 * AesLargestKeySize + AesVerifierSize];
  Pbkdf2HmacSha1(password, passwordLength, salt, AesSaltSize(strength), AesKeyIterations, material,
                 2 * keySize + AesVerifierSize);
  bool keyed = mbedtls_aes_setkey_enc(&r.cipher, material, keySize * 8) == 0;
  HmacSha1Key codeKey;
  HmacSha1SetKey(codeKey, material + keySize, keySize);
  HmacSha1Start(r.code, codeKey);
  std::memcpy(r.verifier, material + 2 * keySize, AesVerifierSize);
  mbedtls_platform_zeroize(material, sizeof material);
  mbedtls_platform_zeroize(&codeKey, sizeof codeKey);
  r.counter = 1;
  r.keystreamUsed = BlockSize;
  return keyed;
}

void ZipAesDecrypt(ZipAesRecord& r, uint8_t* bytes, size_t count) { CodeAndKeystream(r, bytes, count, true); }

void ZipAesEncrypt(ZipAesRecord& r, uint8_t* bytes, size_t count) { CodeAndKeystream(r, bytes, count, false); }

void ZipAesDecryptorAt(const ZipAesRecord& keys, uint64_t offset, ZipAesRecord& part) {
  ZipAesInit(part);
  part.cipher = keys.cipher;
  part.code = keys.code;
#if MBEDTLS_VERSION_NUMBER < 0x03000000
  // The library's context points into itself at its round keys.
  part.cipher.rk = part.cipher.buf + (keys.cipher.rk - keys.cipher.buf);
#endif
  part.counter = 1 + offset / BlockSize;
  if (offset % BlockSize == 0) return;
  FillCounterBlocks(part, part.keystream, 1);
  EncryptBlocks(part, part.keystream, 1);
  part.keystreamUsed = static_cast<uint8_t>(offset % BlockSize);
}

void ZipAesKeystream(ZipAesRecord& r, uint8_t* bytes, size_t count) {
  uint8_t blocks[TurnBlocks * BlockSize];
  for (size_t turn; count > 0; bytes += turn, count -= turn) {
    turn = count < sizeof blocks ? count : sizeof blocks;
    ApplyKeystream(r, bytes, turn, blocks);
  }
  mbedtls_platform_zeroize(blocks, sizeof blocks);
}

void ZipAesCodeOnly(ZipAesRecord& r, const uint8_t* bytes, size_t count) { HmacSha1Update(r.code, bytes, count); }

void ZipAesFinishCode(ZipAesRecord& r, uint8_t* code) {
  uint8_t full[Sha1DigestSize];
  HmacSha1Finish(r.code, full);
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
  mbedtls_aes_free(&r.cipher);
  mbedtls_platform_zeroize(&r, sizeof r);
  ZipAesInit(r);
}
