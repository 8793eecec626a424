/*
 * Runs the SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1 code on fixed inputs and compares the results, as
 * lower-case hex text, with known answers or with what Mbed TLS computes. Digest, Code and Derived
 * each wrap one algorithm's whole call sequence, so the checks only choose inputs and piece sizes.
 * A mismatch appends a line to the list that is passed down by reference, and the checks go on
 * after it. Nothing here sets Sha1InstructionsEnabled, so a caller that wants a certain path sets
 * it before calling.
 */
#include "codecs/sha1_checks.h"

#include <algorithm>
#include <cstdint>

#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>
#include <mbedtls/sha1.h>

#include "codecs/hmac_sha1.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Takes two digits a byte: "0102" gives 1, 2. An odd last digit is dropped, and std::stoul throws
// where a pair does not start with a hex digit.
Bytes Hex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ToHex(const uint8_t* bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // High half first, so 0xda becomes "da". The digits are lower case because the results are
  // compared as text with the tables.
  for (size_t i = 0; i < count; i++) out += {digits[bytes[i] >> 4], digits[bytes[i] & 15]};
  return out;
}

Bytes Repeated(const std::string& text, size_t times) {
  Bytes out;
  for (size_t i = 0; i < times; i++) out.insert(out.end(), text.begin(), text.end());
  return out;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct HashVector {
  Bytes message;
  // Lower-case hex, as ToHex writes it; capitals would count as a mismatch.
  const char* digest;
};

struct HmacVector {
  Bytes key, message;
  const char* code;
};

struct Pbkdf2Vector {
  // Strings, not C pointers, so that a zero byte inside a password or salt counts towards its
  // size.
  std::string password, salt;
  uint32_t iterations;
  // Its length also decides how many bytes are derived.
  const char* key;
};

// The digest of `length` bytes taken in pieces of `piece` bytes.
std::string Digest(const uint8_t* message, size_t length, size_t piece) {
  Sha1Record r;
  Sha1Start(r);
  // `piece` must not be 0, or the loop would never advance. The last piece is cut to what is left:
  // 300 bytes in pieces of 33 are nine whole ones and one of 3. An empty message gets no update at
  // all, only start and finish.
  for (size_t at = 0; at < length; at += piece) Sha1Update(r, message + at, std::min(piece, length - at));
  uint8_t digest[Sha1DigestSize];
  Sha1Finish(r, digest);
  return ToHex(digest, sizeof digest);
}

// The key is set up first, apart from the running record, which then starts from it. The message
// is cut up as in Digest, with the same rule that `piece` is not 0.
std::string Code(const uint8_t* key, size_t keyLength, const uint8_t* message, size_t length, size_t piece) {
  HmacSha1Key k;
  HmacSha1SetKey(k, key, keyLength);
  HmacSha1Record r;
  HmacSha1Start(r, k);
  for (size_t at = 0; at < length; at += piece) HmacSha1Update(r, message + at, std::min(piece, length - at));
  uint8_t code[Sha1DigestSize];
  HmacSha1Finish(r, code);
  return ToHex(code, sizeof code);
}

std::string Derived(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                    uint32_t iterations, size_t length) {
  Bytes key(length);
  Pbkdf2HmacSha1(password, passwordLength, salt, saltLength, iterations, key.data(), length);
  return ToHex(key.data(), length);
}

// Seeded bytes without a pattern (a linear congruential generator's high bytes).
Bytes Sample(size_t size, uint32_t seed) {
  Bytes out(size);
  // The state wraps modulo 2^32 and its top byte is the output: seed 7 becomes 3429651764, which
  // gives 0xcc. The same seed gives the same bytes in every run, so a failure can be repeated.
  for (uint8_t& b : out) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  return out;
}

void CheckHashes(std::vector<std::string>& failures) {
  // The 56-byte message leaves no room in its block for the padding's first byte and the 8-byte
  // length, so the padding runs into a second block. 80 times 8 bytes is 640, exactly ten blocks,
  // so there the padding is a block of its own.
  const HashVector vectors[] = {
      {Text(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {Text("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {Text("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"),
       "a49b2446a02c645bf419f995b67091253a04a259"},
      {Repeated("a", 1000000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {Repeated("01234567", 80), "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
  };
  // Size plus one passes the message whole and stays above 0 for the empty one. 63, 64 and 65 lie
  // around the 64-byte block, so pieces end just before, on and just after its edge.
  for (const HashVector& v : vectors)
    for (size_t piece : {v.message.size() + 1, size_t(1), size_t(63), size_t(64), size_t(65), size_t(1000)}) {
      std::string got = Digest(v.message.data(), v.message.size(), piece);
      if (got != v.digest)
        failures.push_back("SHA-1 of " + std::to_string(v.message.size()) + " bytes in pieces of " + std::to_string(piece) +
                           ": " + got + ", not " + v.digest);
    }
}

void CheckHmacs(std::vector<std::string>& failures) {
  const HmacVector vectors[] = {
      {Bytes(20, 0x0b), Text("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {Text("Jefe"), Text("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {Bytes(20, 0xaa), Bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {Hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, 0xcd), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {Bytes(20, 0x0c), Text("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {Bytes(80, 0xaa), Text("Test Using Larger Than Block-Size Key - Hash Key First"), "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {Bytes(80, 0xaa), Text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (size_t i = 0; i < sizeof vectors / sizeof *vectors; i++) {
    const HmacVector& v = vectors[i];
    // One piece holds the whole message; CompareHashesAndCodes varies the pieces for HMAC.
    std::string got = Code(v.key.data(), v.key.size(), v.message.data(), v.message.size(), v.message.size() + 1);
    if (got != v.code) failures.push_back("HMAC-SHA1 case " + std::to_string(i + 1) + ": " + got + ", not " + v.code);
  }
}

void CheckPbkdf2(std::vector<std::string>& failures, bool withSlowest) {
  using namespace std::string_literals;
  // The `s` suffix keeps the zero bytes: "pass\0word"s has 9 characters, where a plain literal
  // would end after "pass". The 25-byte key needs a second 20-byte digest, of which only 5 bytes
  // are used; the 16-byte key cuts the first one short.
  const Pbkdf2Vector vectors[] = {
      {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"password", "salt", 16777216, "ee8b5fbd5898576167fd25b99fd19a2286c8d528"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {"pass\0word"s, "sa\0lt"s, 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const Pbkdf2Vector& v : vectors) {
    // Of these vectors only the one with 16,777,216 iterations is over the limit.
    if (v.iterations > 100000 && !withSlowest) continue;
    // Two hex digits a byte: 50 digits ask for 25 bytes.
    std::string got = Derived(reinterpret_cast<const uint8_t*>(v.password.data()), v.password.size(),
                              reinterpret_cast<const uint8_t*>(v.salt.data()), v.salt.size(), v.iterations,
                              std::string(v.key).size() / 2);
    if (got != v.key)
      failures.push_back("PBKDF2-HMAC-SHA1 of \"" + v.password + "\", " + std::to_string(v.iterations) + " iterations: " + got +
                         ", not " + v.key);
  }
}
void CompareHashesAndCodes(std::vector<std::string>& failures) {
  const Bytes data = Sample(300, 7);
  const mbedtls_md_info_t* sha1 = mbedtls_md_info_from_type(MBEDTLS_MD_SHA1);
  for (size_t length = 0; length <= data.size(); length++) {
    uint8_t expected[Sha1DigestSize];
    // Pieces run from 1 to 67 bytes and keys from 0 to 130, so some keys are longer than a block,
    // which HMAC hashes first. Length 200 gives pieces of 67 and a key of 69.
    size_t piece = length % 67 + 1, keyLength = length % 131;
    mbedtls_sha1_ret(data.data(), length, expected);
    std::string got = Digest(data.data(), length, piece);
    if (got != ToHex(expected, sizeof expected))
      failures.push_back("SHA-1 of " + std::to_string(length) + " bytes: " + got + ", the library's " + ToHex(expected, sizeof expected));
    // The key starts one byte into the data. Up to length 130 it is as long as the message, and
    // without the offset it would be the same bytes, so swapping the two would go unnoticed.
    // `expected` is reused, which is why the SHA-1 comparison comes before this.
    mbedtls_md_hmac(sha1, data.data() + 1, keyLength, data.data(), length, expected);
    got = Code(data.data() + 1, keyLength, data.data(), length, piece);
    if (got != ToHex(expected, sizeof expected))
      failures.push_back("HMAC-SHA1 of " + std::to_string(length) + " bytes, key of " + std::to_string(keyLength) + ": " + got +
                         ", the library's " + ToHex(expected, sizeof expected));
  }
}

void CompareDerivedKeys(std::vector<std::string>& failures) {
  const Bytes data = Sample(200, 8);
  mbedtls_md_context_t library;
  mbedtls_md_init(&library);
  // The last argument, 1, asks for the HMAC state that the PBKDF2 function needs. One context
  // serves every call below and is freed after the loops.
  mbedtls_md_setup(&library, mbedtls_md_info_from_type(MBEDTLS_MD_SHA1), 1);
  // Lengths on and beside multiples of the 20-byte digest, so that the last block is used whole,
  // almost whole or for a single byte.
  for (size_t length : {1, 19, 20, 21, 34, 40, 50, 60, 66, 80, 81, 100, 119, 140, 160, 161, 181, 200})
    for (uint32_t iterations : {1u, 2u, 3u, 1000u}) {
      // The remainders keep the password within the first 69 bytes and the salt within 89 from
      // offset 100, so they neither overlap nor leave the 200 bytes of data. Length 140 gives an
      // empty password and a salt of 80; length 66 gives a password longer than a block.
      size_t passwordLength = length % 70, saltLength = (length * 7) % 90;
      Bytes expected(length);
      mbedtls_pkcs5_pbkdf2_hmac(&library, data.data(), passwordLength, data.data() + 100, saltLength, iterations,
                                static_cast<uint32_t>(length), expected.data());
      std::string got = Derived(data.data(), passwordLength, data.data() + 100, saltLength, iterations, length);
      if (got != ToHex(expected.data(), length))
        failures.push_back("PBKDF2-HMAC-SHA1 of " + std::to_string(length) + " bytes, " + std::to_string(iterations) +
                           " iterations, password " + std::to_string(passwordLength) + ", salt " + std::to_string(saltLength) +
                           ": " + got + ", the library's " + ToHex(expected.data(), length));
    }
  mbedtls_md_free(&library);
}
}  // namespace

// All three groups run whatever the earlier ones found, so one call reports every mismatch, in the
// order of the tables.
std::vector<std::string> Sha1VectorFailures(bool withSlowest) {
  std::vector<std::string> failures;
  CheckHashes(failures);
  CheckHmacs(failures);
  CheckPbkdf2(failures, withSlowest);
  return failures;
}

std::vector<std::string> Sha1DisagreementsWithLibrary() {
  std::vector<std::string> failures;
  CompareHashesAndCodes(failures);
  CompareDerivedKeys(failures);
  return failures;
}
