/*
 * Hashes messages in pieces and steps PBKDF2 chains, choosing on each call, by one flag, between
 * the processor's instructions and Mbed TLS. A record is started, updated any number of times and
 * finished; finishing wipes it, so it must be started again before more use. Both routes keep the
 * state as native words, which become big-endian bytes where a digest is written out or, on the
 * portable route, hashed again.
 */
#include "codecs/sha1.h"

#include <mbedtls/platform_util.h>
#include <mbedtls/sha1.h>

#include <algorithm>
#include <cstring>

#include "codecs/sha1_instructions.h"

namespace {
constexpr uint32_t InitialState[Sha1StateWords] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
// The bit length of an HMAC's second message: the padded key's block and a digest.
constexpr uint64_t HmacDigestBits = (Sha1BlockSize + Sha1DigestSize) * 8;

void StoreBigEndian64(uint64_t value, uint8_t* bytes) {
  // Highest byte first: 672 (0x2A0) gives six zero bytes, then 0x02 and 0xA0.
  for (int i = 0; i < 8; i++) bytes[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
}

void PortableBlocks(uint32_t state[Sha1StateWords], const uint8_t* blocks, size_t count) {
  mbedtls_sha1_context context;
  mbedtls_sha1_init(&context);
  // The internal block function works on context.state alone, so the library's own start and
  // finish calls are not needed.
  std::memcpy(context.state, state, sizeof context.state);
  for (; count > 0; count--, blocks += Sha1BlockSize) mbedtls_internal_sha1_process(&context, blocks);
  std::memcpy(state, context.state, sizeof context.state);
  mbedtls_sha1_free(&context);  // wipes it
}

// The digest in `context`, hashed on from `state` as the rest of a message of 84 bytes: the
// HMAC's inner or outer hash. `block` holds that rest's padding.
void PortableDigestFrom(mbedtls_sha1_context& context, const uint32_t state[Sha1StateWords], uint8_t block[Sha1BlockSize]) {
  // The digest must reach the block before the next line overwrites context.state, which holds it.
  Sha1WordsToBytes(context.state, Sha1StateWords, block);
  std::memcpy(context.state, state, sizeof context.state);
  mbedtls_internal_sha1_process(&context, block);
}

// The chains one after the other: Mbed TLS's block function keeps the processor as busy with
// one as with several side by side.
void PortableHmacChains(const uint32_t inner[Sha1StateWords], const uint32_t outer[Sha1StateWords], Sha1Chain* chains,
                        size_t count, uint32_t iterations) {
  mbedtls_sha1_context context;
  mbedtls_sha1_init(&context);
  uint8_t block[Sha1BlockSize] = {};
  // Bytes 0 to 19 take each digest, byte 20 is the 0x80 and bytes 56 to 63 the length.
  // PortableDigestFrom rewrites only the first twenty, so this padding serves every step.
  block[Sha1DigestSize] = 0x80;
  StoreBigEndian64(HmacDigestBits, block + Sha1BlockSize - 8);
  for (Sha1Chain* chain = chains; chain < chains + count; chain++) {
    std::memcpy(context.state, chain->last, sizeof chain->last);
    for (uint32_t i = 0; i < iterations; i++) {
      // The inner hash leaves its digest in context.state, where the outer one picks it up; the
      // outer result is in turn the next step's message.
      PortableDigestFrom(context, inner, block);
      PortableDigestFrom(context, outer, block);
      for (size_t w = 0; w < Sha1StateWords; w++) chain->sum[w] ^= context.state[w];
    }
    std::memcpy(chain->last, context.state, sizeof chain->last);
  }
  mbedtls_sha1_free(&context);  // wipes it
  mbedtls_platform_zeroize(block, sizeof block);
}
}  // namespace

bool Sha1ProcessorHasInstructions() {
#if STOWLY_SHA1_INSTRUCTIONS
  static const bool present = Sha1InstructionsPresent();
  return present;
#else
  return false;
#endif
}

// Until this initialiser has run the flag is false, so hashing done earlier in start-up takes the
// portable route.
bool Sha1InstructionsEnabled = Sha1ProcessorHasInstructions();

void Sha1Blocks(uint32_t state[Sha1StateWords], const uint8_t* blocks, size_t count) {
#if STOWLY_SHA1_INSTRUCTIONS
  if (Sha1InstructionsEnabled) return Sha1BlocksOnInstructions(state, blocks, count);
#endif
  PortableBlocks(state, blocks, count);
}

void Sha1HmacChains(const uint32_t inner[Sha1StateWords], const uint32_t outer[Sha1StateWords], Sha1Chain* chains,
                    size_t count, uint32_t iterations) {
#if STOWLY_SHA1_INSTRUCTIONS
  if (Sha1InstructionsEnabled) {
    // Ten chains go as 4, 4 and 2. The last group is never empty, which matters because a count of
    // 0 would be run as one chain.
    for (size_t at = 0; at < count; at += Sha1InstructionChains)
      Sha1HmacChainsOnInstructions(inner, outer, chains + at, std::min(count - at, Sha1InstructionChains), iterations);
    return;
  }
#endif
  PortableHmacChains(inner, outer, chains, count, iterations);
}

void Sha1WordsToBytes(const uint32_t* words, size_t count, uint8_t* bytes) {
  for (size_t i = 0; i < count; i++, bytes += 4) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t word = __builtin_bswap32(words[i]);
#else
    uint32_t word = words[i];
#endif
    std::memcpy(bytes, &word, sizeof word);
  }
}

void Sha1Start(Sha1Record& r) { Sha1StartFrom(r, InitialState, 0); }

void Sha1StartFrom(Sha1Record& r, const uint32_t state[Sha1StateWords], uint64_t blocksTaken) {
  std::memcpy(r.state, state, sizeof r.state);
  // Counting the blocks already in the state makes the final length cover them: one padded key
  // block gives 64. Being whole blocks, they leave nothing in partial.
  r.length = blocksTaken * Sha1BlockSize;
}

void Sha1Update(Sha1Record& r, const uint8_t* bytes, size_t count) {
  size_t held = r.length % Sha1BlockSize;
  r.length += count;
  if (held > 0) {
    // With 50 bytes held and 100 coming, 14 fill the block, 64 are hashed straight from the
    // caller's buffer and 22 are kept.
    size_t taken = count < Sha1BlockSize - held ? count : Sha1BlockSize - held;
    std::memcpy(r.partial + held, bytes, taken);
    bytes += taken;
    count -= taken;
    if (held + taken < Sha1BlockSize) return;
    Sha1Blocks(r.state, r.partial, 1);
  }
  size_t whole = count / Sha1BlockSize;
  if (whole > 0) Sha1Blocks(r.state, bytes, whole);
  std::memcpy(r.partial, bytes + whole * Sha1BlockSize, count % Sha1BlockSize);
}

void Sha1Finish(Sha1Record& r, uint8_t digest[Sha1DigestSize]) {
  uint64_t bits = r.length * 8;
  size_t held = r.length % Sha1BlockSize;
  uint8_t tail[2 * Sha1BlockSize] = {};
  std::memcpy(tail, r.partial, held);
  tail[held] = 0x80;
  // The 0x80 and the eight length bytes must fit behind the held ones: 55 held fill one block
  // exactly, 56 need a second.
  size_t tailSize = held + 1 + 8 <= Sha1BlockSize ? Sha1BlockSize : 2 * Sha1BlockSize;
  StoreBigEndian64(bits, tail + tailSize - 8);
  Sha1Blocks(r.state, tail, tailSize / Sha1BlockSize);
  Sha1WordsToBytes(r.state, Sha1StateWords, digest);
  // Mbed TLS's wipe is used because a plain memset of a buffer about to die may be optimised away.
  mbedtls_platform_zeroize(tail, sizeof tail);
  mbedtls_platform_zeroize(&r, sizeof r);
}
