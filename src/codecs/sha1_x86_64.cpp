// SHA-1 on x86-64's SHA extensions: SHA1RNDS4 does four rounds, SHA1NEXTE gives the E of the
// next four from the A of the last four and adds it to their message words, SHA1MSG1 and
// SHA1MSG2 extend the message schedule by four words; SSSE3's PSHUFB turns the data's
// big-endian words round. Only functions marked STOWLY_SHA use them.
#include "codecs/sha1_instructions.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>

#include <utility>

#define STOWLY_SHA __attribute__((target("sha,ssse3,sse4.1")))

namespace {
// A state as the instructions hold it: A, B, C, D in one register (A in the highest lane), E
// in the highest lane of another whose other lanes are zero. Message words go four to a
// register, the first in the highest lane.
struct Lane {
  __m128i abcd, e;
};

STOWLY_SHA inline Lane LoadState(const uint32_t state[Sha1StateWords]) {
  return {_mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B),
          _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0)};
}

STOWLY_SHA inline void StoreState(const Lane& lane, uint32_t state[Sha1StateWords]) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(lane.abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(lane.e, 3));
}

// Rounds 4G to 4G+3 of N independent hashes. Before them, w[c][G % 4] is extended to the
// words 4G to 4G+3 from the sixteen before; `previous` is E before the first group and after
// that the A, B, C, D of four rounds back, whose A rotated is the E of these rounds.
template <int G, size_t N>
STOWLY_SHA inline void FourRounds(__m128i (&abcd)[N], __m128i (&previous)[N], __m128i (&w)[N][4]) {
  for (size_t c = 0; c < N; c++) {
    __m128i* m = w[c];
    if constexpr (G >= 4)
      m[G % 4] = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m[G % 4], m[(G + 1) % 4]), m[(G + 2) % 4]),
                                    m[(G + 3) % 4]);
    __m128i withE = G == 0 ? _mm_add_epi32(previous[c], m[0]) : _mm_sha1nexte_epu32(previous[c], m[G % 4]);
    previous[c] = abcd[c];
    abcd[c] = _mm_sha1rnds4_epu32(abcd[c], withE, G / 5);
  }
}

// One block of message words for each of N states, the groups of rounds taking turns across
// the states so that the instructions of one overlap those of the others.
template <size_t N, int... G>
STOWLY_SHA inline void HashBlocks(Lane (&lanes)[N], __m128i (&w)[N][4], std::integer_sequence<int, G...>) {
  __m128i abcd[N], previous[N];
  for (size_t c = 0; c < N; c++) {
    abcd[c] = lanes[c].abcd;
    previous[c] = lanes[c].e;
  }
  (FourRounds<G>(abcd, previous, w), ...);
  for (size_t c = 0; c < N; c++) {
    lanes[c].e = _mm_sha1nexte_epu32(previous[c], lanes[c].e);
    lanes[c].abcd = _mm_add_epi32(abcd[c], lanes[c].abcd);
  }
}

constexpr auto Groups = std::make_integer_sequence<int, 20>();

// PBKDF2's steps for N chains side by side: the digest hashed on from the inner state as the
// rest of an 84-byte message, that digest from the outer one, added into the sum.
template <size_t N>
STOWLY_SHA void HmacChains(const uint32_t inner[Sha1StateWords], const uint32_t outer[Sha1StateWords], Sha1Chain* chains,
                           uint32_t iterations) {
  const Lane innerLane = LoadState(inner), outerLane = LoadState(outer);
  const __m128i padding = _mm_set_epi32(0, static_cast<int>(0x80000000u), 0, 0);
  const __m128i bitLength = _mm_set_epi32(0, 0, 0, (Sha1BlockSize + Sha1DigestSize) * 8);
  Lane last[N], sum[N];
  for (size_t c = 0; c < N; c++) {
    last[c] = LoadState(chains[c].last);
    sum[c] = LoadState(chains[c].sum);
  }
  for (uint32_t i = 0; i < iterations; i++) {
    for (const Lane* from : {&innerLane, &outerLane}) {
      __m128i w[N][4];
      for (size_t c = 0; c < N; c++) {
        w[c][0] = last[c].abcd;
        w[c][1] = _mm_or_si128(last[c].e, padding);
        w[c][2] = _mm_setzero_si128();
        w[c][3] = bitLength;
        last[c] = *from;
      }
      HashBlocks(last, w, Groups);
    }
    for (size_t c = 0; c < N; c++) {
      sum[c].abcd = _mm_xor_si128(sum[c].abcd, last[c].abcd);
      sum[c].e = _mm_xor_si128(sum[c].e, last[c].e);
    }
  }
  for (size_t c = 0; c < N; c++) {
    StoreState(last[c], chains[c].last);
    StoreState(sum[c], chains[c].sum);
  }
}
}  // namespace

bool Sha1InstructionsPresent() {
  constexpr unsigned Ssse3 = 1u << 9, Sse41 = 1u << 19;  // leaf 1, ECX
  constexpr unsigned Sha = 1u << 29;                      // leaf 7, EBX
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || (c & (Ssse3 | Sse41)) != (Ssse3 | Sse41)) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & Sha);
}

STOWLY_SHA void Sha1BlocksOnInstructions(uint32_t state[Sha1StateWords], const uint8_t* blocks, size_t count) {
  const __m128i bigEndian = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  Lane lane[1] = {LoadState(state)};
  for (; count > 0; count--, blocks += Sha1BlockSize) {
    __m128i w[1][4];
    for (int i = 0; i < 4; i++)
      w[0][i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), bigEndian);
    HashBlocks(lane, w, Groups);
  }
  StoreState(lane[0], state);
}

void Sha1HmacChainsOnInstructions(const uint32_t inner[Sha1StateWords], const uint32_t outer[Sha1StateWords],
                                  Sha1Chain* chains, size_t count, uint32_t iterations) {
  switch (count) {
    case 4: return HmacChains<4>(inner, outer, chains, iterations);
    case 3: return HmacChains<3>(inner, outer, chains, iterations);
    case 2: return HmacChains<2>(inner, outer, chains, iterations);
    default: return HmacChains<1>(inner, outer, chains, iterations);
  }
}
#endif
