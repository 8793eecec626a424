/*
 * Hashes a key's two padded blocks once and keeps the resulting SHA-1 states, from which each HMAC
 * resumes instead of hashing the key again. A message runs from HmacSha1SetKey through
 * HmacSha1Start and its updates to one HmacSha1Finish, which wipes the record, so a further
 * message needs a new start. The key derivation absorbs the salt once, copies that record for each
 * output block and advances up to eight blocks' chains together.
 */
#include "codecs/hmac_sha1.h"

#include <mbedtls/platform_util.h>

#include <cstring>

namespace {
constexpr uint8_t InnerPad = 0x36, OuterPad = 0x5C;
// Output blocks worked out in one call: AES-256's 66 bytes take four.
constexpr size_t ChainsAtOnce = 8;

void PaddedKeyState(const uint8_t key[Sha1BlockSize], uint8_t pad, uint32_t state[Sha1StateWords]) {
  uint8_t block[Sha1BlockSize];
  for (size_t i = 0; i < Sha1BlockSize; i++) block[i] = key[i] ^ pad;
  Sha1Record r;
  Sha1Start(r);
  Sha1Update(r, block, sizeof block);
  // The pad fills exactly one block, so the state can be taken here without Sha1Finish, whose
  // padding would make it useless for resuming.
  std::memcpy(state, r.state, sizeof r.state);
  mbedtls_platform_zeroize(block, sizeof block);
  mbedtls_platform_zeroize(&r, sizeof r);
}

void BytesToWords(const uint8_t* bytes, uint32_t words[Sha1StateWords]) {
  for (size_t i = 0; i < Sha1StateWords; i++, bytes += 4)
    words[i] = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// The first HMAC of each chain, U1 = HMAC(password, salt || block number), is the chain's start.
void StartChains(const HmacSha1Record& salted, uint32_t firstBlock, Sha1Chain* chains, size_t count) {
  for (size_t c = 0; c < count; c++) {
    uint32_t number = firstBlock + static_cast<uint32_t>(c);
    const uint8_t numberBytes[4] = {static_cast<uint8_t>(number >> 24), static_cast<uint8_t>(number >> 16),
                                    static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)};
    // A copy, because HmacSha1Finish wipes the record it is given and the salted one serves the
    // other blocks too.
    HmacSha1Record r = salted;
    HmacSha1Update(r, numberBytes, sizeof numberBytes);
    uint8_t code[Sha1DigestSize];
    HmacSha1Finish(r, code);
    BytesToWords(code, chains[c].last);
    std::memcpy(chains[c].sum, chains[c].last, sizeof chains[c].sum);
    mbedtls_platform_zeroize(code, sizeof code);
  }
}
}  // namespace

void HmacSha1SetKey(HmacSha1Key& k, const uint8_t* key, size_t length) {
  uint8_t padded[Sha1BlockSize] = {};
  if (length > Sha1BlockSize) {
    Sha1Record r;
    Sha1Start(r);
    Sha1Update(r, key, length);
    // The digest's 20 bytes leave the other 44 at zero, just as a short key leaves the rest of its
    // block; a key of exactly 64 bytes is taken as it stands.
    Sha1Finish(r, padded);
  } else {
    std::memcpy(padded, key, length);
  }
  PaddedKeyState(padded, InnerPad, k.inner);
  PaddedKeyState(padded, OuterPad, k.outer);
  mbedtls_platform_zeroize(padded, sizeof padded);
}

void HmacSha1Start(HmacSha1Record& r, const HmacSha1Key& k) {
  // The key's pad block already lies behind this state and has to count in the message length that
  // SHA-1 hashes at the end.
  Sha1StartFrom(r.inner, k.inner, 1);
  std::memcpy(r.outer, k.outer, sizeof r.outer);
}

void HmacSha1Update(HmacSha1Record& r, const uint8_t* bytes, size_t count) { Sha1Update(r.inner, bytes, count); }

size_t HmacSha1ToBlockEnd(const HmacSha1Record& r) { return Sha1BlockSize - r.inner.length % Sha1BlockSize; }

void HmacSha1Finish(HmacSha1Record& r, uint8_t code[Sha1DigestSize]) {
  uint8_t innerDigest[Sha1DigestSize];
  Sha1Finish(r.inner, innerDigest);
  Sha1Record outer;
  Sha1StartFrom(outer, r.outer, 1);
  Sha1Update(outer, innerDigest, sizeof innerDigest);
  Sha1Finish(outer, code);
  mbedtls_platform_zeroize(innerDigest, sizeof innerDigest);
  mbedtls_platform_zeroize(&r, sizeof r);
}

void Pbkdf2HmacSha1(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                    uint32_t iterations, uint8_t* key, size_t length) {
  HmacSha1Key k;
  HmacSha1SetKey(k, password, passwordLength);
  HmacSha1Record salted;
  HmacSha1Start(salted, k);
  HmacSha1Update(salted, salt, saltLength);
  Sha1Chain chains[ChainsAtOnce];
  uint8_t block[Sha1DigestSize];
  for (uint32_t firstBlock = 1; length > 0; firstBlock += ChainsAtOnce) {
    // Rounded up: 66 bytes give (66 + 19) / 20 = 4 blocks, three copied whole and the last cut to
    // 6 bytes.
    size_t blocks = (length + Sha1DigestSize - 1) / Sha1DigestSize;
    size_t count = blocks < ChainsAtOnce ? blocks : ChainsAtOnce;
    StartChains(salted, firstBlock, chains, count);
    // U1 is the first iteration, so 1000 iterations leave 999 to run; the test keeps a count of 0
    // from wrapping round.
    Sha1HmacChains(k.inner, k.outer, chains, count, iterations > 1 ? iterations - 1 : 0);
    for (size_t c = 0; c < count; c++) {
      Sha1WordsToBytes(chains[c].sum, Sha1StateWords, block);
      size_t taken = length < Sha1DigestSize ? length : Sha1DigestSize;
      std::memcpy(key, block, taken);
      key += taken;
      length -= taken;
    }
  }
  mbedtls_platform_zeroize(&k, sizeof k);
  mbedtls_platform_zeroize(&salted, sizeof salted);
  mbedtls_platform_zeroize(chains, sizeof chains);
  mbedtls_platform_zeroize(block, sizeof block);
}
