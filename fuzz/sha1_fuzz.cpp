// libFuzzer harness: SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1 on every path this processor has
// (the SHA instructions, the portable block function) must give Mbed TLS's own results. The
// input's first six bytes choose the iteration count (1 to 2,000), the password's and the
// salt's lengths, the derived key's length (1 to 101 bytes, up to six chains) and the size of
// the pieces the message is taken in; the rest is the message, the password at its start and
// the salt behind it.
#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>
#include <mbedtls/sha1.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/hmac_sha1.h"

namespace {
struct Case {
  uint32_t iterations;
  size_t passwordLength, saltLength, keyLength, piece;
  const uint8_t* message;
  size_t messageLength;
};

constexpr size_t HeaderSize = 6;

Case Read(const uint8_t* data, size_t size) {
  Case c{};
  c.iterations = (data[0] | data[1] << 8) % 2000 + 1;
  c.message = data + HeaderSize;
  c.messageLength = size - HeaderSize;
  c.passwordLength = std::min<size_t>(data[2] % 150, c.messageLength);
  c.saltLength = std::min<size_t>(data[3] % 100, c.messageLength - c.passwordLength);
  c.keyLength = data[4] % 101 + 1;
  c.piece = data[5] + 1;
  return c;
}

void Same(const uint8_t* ours, const uint8_t* theirs, size_t length) {
  if (std::memcmp(ours, theirs, length) != 0) std::abort();
}

void CompareHash(const Case& c) {
  uint8_t ours[Sha1DigestSize], theirs[Sha1DigestSize];
  Sha1Record r;
  Sha1Start(r);
  for (size_t at = 0; at < c.messageLength; at += c.piece) Sha1Update(r, c.message + at, std::min(c.piece, c.messageLength - at));
  Sha1Finish(r, ours);
  mbedtls_sha1_ret(c.message, c.messageLength, theirs);
  Same(ours, theirs, sizeof ours);
}

void CompareCode(const Case& c) {
  uint8_t ours[Sha1DigestSize], theirs[Sha1DigestSize];
  HmacSha1Key key;
  HmacSha1SetKey(key, c.message, c.passwordLength);
  HmacSha1Record r;
  HmacSha1Start(r, key);
  for (size_t at = 0; at < c.messageLength; at += c.piece) HmacSha1Update(r, c.message + at, std::min(c.piece, c.messageLength - at));
  HmacSha1Finish(r, ours);
  mbedtls_md_hmac(mbedtls_md_info_from_type(MBEDTLS_MD_SHA1), c.message, c.passwordLength, c.message, c.messageLength, theirs);
  Same(ours, theirs, sizeof ours);
}

std::vector<uint8_t> LibraryKey(const Case& c) {
  static mbedtls_md_context_t library = [] {
    mbedtls_md_context_t context;
    mbedtls_md_init(&context);
    if (mbedtls_md_setup(&context, mbedtls_md_info_from_type(MBEDTLS_MD_SHA1), 1) != 0) std::abort();
    return context;
  }();
  std::vector<uint8_t> key(c.keyLength);
  if (mbedtls_pkcs5_pbkdf2_hmac(&library, c.message, c.passwordLength, c.message + c.passwordLength, c.saltLength, c.iterations,
                                static_cast<uint32_t>(c.keyLength), key.data()) != 0)
    std::abort();
  return key;
}

void CompareKey(const Case& c, const std::vector<uint8_t>& theirs) {
  std::vector<uint8_t> ours(c.keyLength);
  Pbkdf2HmacSha1(c.message, c.passwordLength, c.message + c.passwordLength, c.saltLength, c.iterations, ours.data(), ours.size());
  Same(ours.data(), theirs.data(), ours.size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < HeaderSize) return 0;
  Case c = Read(data, size);
  std::vector<uint8_t> key = LibraryKey(c);
  for (bool instructions : {true, false}) {
    if (instructions && !Sha1ProcessorHasInstructions()) continue;
    Sha1InstructionsEnabled = instructions;
    CompareHash(c);
    CompareCode(c);
    CompareKey(c, key);
  }
  Sha1InstructionsEnabled = Sha1ProcessorHasInstructions();
  return 0;
}
