// SHA-1 on Armv8's SHA-1 instructions: SHA1C, SHA1P and SHA1M do four rounds with the choose,
// parity and majority functions, SHA1H rotates A into the E of the next four, SHA1SU0 and
// SHA1SU1 extend the message schedule by four words; REV32 turns the data's big-endian words
// round. Only functions marked STOWLY_SHA use them.
#include "codecs/sha1_instructions.h"

#if defined(__aarch64__)
#include <arm_neon.h>
#include <sys/auxv.h>

#include <utility>

#define STOWLY_SHA __attribute__((target("+crypto")))

namespace {
// A state as the instructions hold it: A, B, C, D in one register (A in lane 0), E on its own.
// Message words go four to a register, the first in lane 0.
struct Lane {
  uint32x4_t abcd;
  uint32_t e;
};

constexpr uint32_t RoundConstants[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

STOWLY_SHA inline Lane LoadState(const uint32_t state[Sha1StateWords]) { return {vld1q_u32(state), state[4]}; }

STOWLY_SHA inline void StoreState(const Lane& lane, uint32_t state[Sha1StateWords]) {
  vst1q_u32(state, lane.abcd);
  state[4] = lane.e;
}

template <int Function>
STOWLY_SHA inline uint32x4_t Rounds(uint32x4_t abcd, uint32_t e, uint32x4_t wk) {
  if constexpr (Function == 0) return vsha1cq_u32(abcd, e, wk);
  else if constexpr (Function == 2) return vsha1mq_u32(abcd, e, wk);
  else return vsha1pq_u32(abcd, e, wk);
}

// Rounds 4G to 4G+3 of N independent hashes. Before them, w[c][G % 4] is extended to the
// words 4G to 4G+3 from the sixteen before.
template <int G, size_t N>
STOWLY_SHA inline void FourRounds(uint32x4_t (&abcd)[N], uint32_t (&e)[N], uint32x4_t (&w)[N][4]) {
  const uint32x4_t k = vdupq_n_u32(RoundConstants[G / 5]);
  for (size_t c = 0; c < N; c++) {
    uint32x4_t* m = w[c];
    if constexpr (G >= 4) m[G % 4] = vsha1su1q_u32(vsha1su0q_u32(m[G % 4], m[(G + 1) % 4], m[(G + 2) % 4]), m[(G + 3) % 4]);
    uint32_t nextE = vsha1h_u32(vgetq_lane_u32(abcd[c], 0));
    abcd[c] = Rounds<G / 5>(abcd[c], e[c], vaddq_u32(m[G % 4], k));
    e[c] = nextE;
  }
}

// One block of message words for each of N states, the groups of rounds taking turns across
// the states so that the instructions of one overlap those of the others.
template <size_t N, int... G>
STOWLY_SHA inline void HashBlocks(Lane (&lanes)[N], uint32x4_t (&w)[N][4], std::integer_sequence<int, G...>) {
  uint32x4_t abcd[N];
  uint32_t e[N];
  for (size_t c = 0; c < N; c++) {
    abcd[c] = lanes[c].abcd;
    e[c] = lanes[c].e;
  }
  (FourRounds<G>(abcd, e, w), ...);
  for (size_t c = 0; c < N; c++) {
    lanes[c].abcd = vaddq_u32(abcd[c], lanes[c].abcd);
    lanes[c].e += e[c];
  }
}

constexpr auto Groups = std::make_integer_sequence<int, 20>();

// PBKDF2's steps for N chains side by side: the digest hashed on from the inner state as the
// rest of an 84-byte message, that digest from the outer one, added into the sum.
template <size_t N>
STOWLY_SHA void HmacChains(const uint32_t inner[Sha1StateWords], const uint32_t outer[Sha1StateWords], Sha1Chain* chains,
                           uint32_t iterations) {
  const Lane innerLane = LoadState(inner), outerLane = LoadState(outer);
  const uint32_t paddingWords[4] = {0, 0x80000000u, 0, 0};
  const uint32_t lengthWords[4] = {0, 0, 0, (Sha1BlockSize + Sha1DigestSize) * 8};
  const uint32x4_t padding = vld1q_u32(paddingWords), bitLength = vld1q_u32(lengthWords);
  Lane last[N], sum[N];
  for (size_t c = 0; c < N; c++) {
    last[c] = LoadState(chains[c].last);
    sum[c] = LoadState(chains[c].sum);
  }
  for (uint32_t i = 0; i < iterations; i++) {
    for (const Lane* from : {&innerLane, &outerLane}) {
      uint32x4_t w[N][4];
      for (size_t c = 0; c < N; c++) {
        w[c][0] = last[c].abcd;
        w[c][1] = vsetq_lane_u32(last[c].e, padding, 0);
        w[c][2] = vdupq_n_u32(0);
        w[c][3] = bitLength;
        last[c] = *from;
      }
      HashBlocks(last, w, Groups);
    }
    for (size_t c = 0; c < N; c++) {
      sum[c].abcd = veorq_u32(sum[c].abcd, last[c].abcd);
      sum[c].e ^= last[c].e;
    }
  }
  for (size_t c = 0; c < N; c++) {
    StoreState(last[c], chains[c].last);
    StoreState(sum[c], chains[c].sum);
  }
}
}  // namespace

bool Sha1InstructionsPresent() {
  constexpr unsigned long AdvancedSimd = 1ul << 1, Sha1 = 1ul << 5;  // HWCAP_ASIMD, HWCAP_SHA1
  unsigned long capabilities = getauxval(AT_HWCAP);
  return (capabilities & (AdvancedSimd | Sha1)) == (AdvancedSimd | Sha1);
}

STOWLY_SHA void Sha1BlocksOnInstructions(uint32_t state[Sha1StateWords], const uint8_t* blocks, size_t count) {
  Lane lane[1] = {LoadState(state)};
  for (; count > 0; count--, blocks += Sha1BlockSize) {
    uint32x4_t w[1][4];
    for (int i = 0; i < 4; i++) w[0][i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(blocks + 16 * i)));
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
