// SHA-1 (FIPS 180-4) for the ZIP AES codec's HMAC and key derivation. The block function runs
// on the processor's SHA instructions where it has them (x86-64's SHA extensions, Armv8's SHA-1
// instructions), asked once at start-up, and is Mbed TLS's portable one elsewhere. No branch
// and no table look-up depends on the data hashed.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t Sha1BlockSize = 64;
constexpr size_t Sha1DigestSize = 20;
constexpr size_t Sha1StateWords = 5;

// Set at start-up where the processor has the SHA instructions. Tests and benchmarks clear it
// to run the portable function (and set it again only where Sha1ProcessorHasInstructions()).
extern bool Sha1InstructionsEnabled;
bool Sha1ProcessorHasInstructions();

// `count` blocks of 64 bytes hashed into `state`.
void Sha1Blocks(uint32_t state[Sha1StateWords], const uint8_t* blocks, size_t count);

// A message hashed in pieces: from the standard initial state, or from a state reached after
// whole blocks (an HMAC's padded key).
struct Sha1Record {
  uint32_t state[Sha1StateWords];
  uint64_t length;                 // bytes taken so far
  uint8_t partial[Sha1BlockSize];  // a block begun: its first length % 64 bytes
};

void Sha1Start(Sha1Record& r);
void Sha1StartFrom(Sha1Record& r, const uint32_t state[Sha1StateWords], uint64_t blocksTaken);
void Sha1Update(Sha1Record& r, const uint8_t* bytes, size_t count);
// The digest; the record holds nothing of the message after it.
void Sha1Finish(Sha1Record& r, uint8_t digest[Sha1DigestSize]);

// One output block of PBKDF2-HMAC-SHA1 being worked out: the latest HMAC and the exclusive or
// of all so far, as words.
struct Sha1Chain {
  uint32_t last[Sha1StateWords];
  uint32_t sum[Sha1StateWords];
};

// `iterations` more steps of each chain: `last` becomes the HMAC of itself under the key whose
// padded inner and outer blocks gave the states `inner` and `outer`, and is added into `sum`.
// The chains are independent, so the SHA unit works on several side by side.
void Sha1HmacChains(const uint32_t inner[Sha1StateWords], const uint32_t outer[Sha1StateWords], Sha1Chain* chains,
                    size_t count, uint32_t iterations);

// Big-endian words to bytes, as SHA-1 writes its digest.
void Sha1WordsToBytes(const uint32_t* words, size_t count, uint8_t* bytes);
