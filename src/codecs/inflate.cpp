// The deflate decoder.
//
// Why it is fast:
// - The ring. Output is written into two windows side by side (64 KiB) and each half is passed
//   on as it fills, so every byte a distance may reach is still there and a match is copied
//   straight from behind the write position (or, reaching back past the ring's start, from
//   its end). The bytes just ahead of the write position were written more than a window ago,
//   where no distance reaches, so copies may run past their match.
// - Copy slack. Matches are copied in whole pieces of eight (a repeated pattern for a source
//   less than eight behind), the first five whatever the length, writing up to 37 bytes past
//   the match. A match begun just before the ring's end runs on into the room behind it
//   (RingOverflow), which moves to the ring's start once the second half has been passed on:
//   the fast loop never stops at a half's end.
// - The block as the window. Into a block of the caller's (a memory inflate) the decoder
//   writes directly and distances reach back into the block, with no hand-off of the halves.
//   Where the block's end is too near for the copy slack the
//   careful step writes exactly, and a stream too large for the block goes on through the
//   ring (MoveToRing): where it fails, and with which result, does not depend on how much of
//   it was written directly.
// - Packed tables. BuildDecodeTable writes each code straight into the form the loop reads
//   (huffman.h), nothing derived per block: one 32-bit entry gives a literal, or a length or
//   distance base, with every bit the symbol takes in its low byte, so that one shift
//   consumes a symbol and one mask and one shift give a base's extra bits (a single
//   instruction each where the processor has BMI2, for which the loop is built a second
//   time). Literal/length codes of up to 11 bits and distance codes of up to 8 resolve in one
//   look-up; longer codes follow a link. Both first levels keep those widths for shorter
//   codes too, so that the loop masks with constants and keeps two more values in registers.
// - Paired literals. A literal entry whose code leaves room in the first level for the code of
//   the literal after it holds both bytes; a pass of the loop may write four literals.
// - Wide refills. The bit buffer is 64 bits, topped up eight bytes at a time to at least 56
//   bits once per pass, beside a look-up from the bits left: after a first literal entry, or
//   between a length and its distance. The next symbol is looked up before a match is copied.
// Near the end of an input chunk one symbol at a time is taken the careful way, byte by byte
// from the source, with the check for bits taken past the end of the input.
//
// Bit layout: bits enter BitBuffer least significant first, as RFC 1951 packs them; the next
// bit of the stream is bit 0 and BitCount bits are valid. Bits above BitCount may hold the
// start of the next unread byte, which every later fetch ORs in again unchanged. The fast loop
// keeps the count in the low byte of a 32-bit local (see CountOf).
#include "codecs/inflate.h"

#include <cstring>
#include <new>

#include "codecs/huffman.h"
#include "platform/kernel.h"

uint8_t* InflateWindow;

namespace {
constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
// Symbols 257..287; 286 and 287 carry the invalid marker as their extra-bit count.
constexpr uint16_t LengthBases[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                                      35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
constexpr uint16_t LengthExtraBits[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                          3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
constexpr uint16_t DistanceBases[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint16_t DistanceExtraBits[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The first-level widths. The literal/length and distance tables keep theirs whatever the
// code's longest length, so that the fast loop masks with constants; the code-length code's
// is lowered to its longest length.
constexpr int LiteralBits = 11, DistanceBits = 8, CodeLengthBits = 7;
constexpr unsigned MaxMatch = 258;
// A refill loads eight bytes.
constexpr unsigned FastInputMargin = 8;
constexpr int Continue = -1;
// Stands in for the table of a code without lengths: every look-up finds an invalid code, also
// the fast loop's, which masks with the widest first level.
constexpr DecodeEntry NoCode[1u << LiteralBits] = {};

constexpr uint64_t Mask(unsigned n) { return (uint64_t{1} << n) - 1; }
inline unsigned Peek(const InflateStateRecord& s, unsigned n) { return static_cast<unsigned>(s.BitBuffer & Mask(n)); }
inline void Drop(InflateStateRecord& s, unsigned n) {
  s.BitBuffer >>= n;
  s.BitCount -= n;
}
// True once a bit fetched past the end of the input has been consumed.
inline bool Overrun(const InflateStateRecord& s) { return s.BitCount < s.padBits; }

inline uint64_t Load64(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Tops the buffer up to at least 56 bits from the current input chunk.
inline void RefillFromChunk(InflateStateRecord& s) {
  ByteSourceRecord& input = *s.input;
  s.BitBuffer |= Load64(input.readPos) << s.BitCount;
  unsigned taken = (63 - s.BitCount) >> 3;
  input.readPos += taken;
  input.unread -= taken;
  s.BitCount |= 56;
}

void NeedByteByByte(InflateStateRecord& s, unsigned n) {
  while (s.BitCount < n) {
    uint16_t byte = 0;
    if (NextByte(*s.input, &byte) == 0) s.padBits += 8;
    s.BitBuffer |= uint64_t{byte} << s.BitCount;
    s.BitCount += 8;
  }
}

inline void Need(InflateStateRecord& s, unsigned n) {
  if (s.BitCount >= n) return;
  if (s.input->unread >= FastInputMargin)
    RefillFromChunk(s);
  else
    NeedByteByByte(s, n);
}

inline unsigned Take(InflateStateRecord& s, unsigned n) {
  Need(s, n);
  unsigned value = Peek(s, n);
  Drop(s, n);
  return value;
}

// The next code's final entry with the code's bits taken (its extra bits not yet); 0 for an
// invalid code.
DecodeEntry DecodeSymbol(InflateStateRecord& s, const DecodeEntry* table, int lookupBits) {
  Need(s, MaxCodeLength);
  DecodeEntry entry = LookUpCode(table, lookupBits, s.BitBuffer);
  Drop(s, EntryCodeBits(entry));
  return entry;
}

// Where the half that `pos` lies in ends.
inline unsigned HalfEnd(unsigned pos) { return pos < WindowSize ? WindowSize : WindowRingSize; }

// Passes n bytes of the ring on from `offset`: into the decoder's block, or into its sink.
bool PassOn(InflateStateRecord& s, unsigned offset, unsigned n) {
  if (!s.intoBlock) return s.output->take(*s.output, s.window + offset, n);
  if (n > s.blockSize - s.blockFilled) return false;
  if (n) std::memcpy(s.block + s.blockFilled, s.window + offset, n);
  s.blockFilled += n;
  return true;
}

// Passes a half on once the write position reaches its end, a multiple of a window.
bool FlushFullHalf(InflateStateRecord& s) {
  if (s.direct || s.WindowPos % WindowSize != 0) return true;
  s.windowFilled = true;
  bool flushed = PassOn(s, s.WindowPos - WindowSize, WindowSize);
  s.WindowPos &= WindowRingSize - 1;
  return flushed;
}

// From writing the block directly to writing the ring: the ring takes the block's last 64 KiB
// at the places a ring would hold them, and what lies before the half being filled counts as
// passed on. From here on the ring's hand-offs into the block decide where a stream too large
// for it fails: at the end of the first window that ends past the block, or at the stream's
// end.
void MoveToRing(InflateStateRecord& s) {
  unsigned produced = s.WindowPos;
  for (unsigned at = produced > WindowRingSize ? produced - WindowRingSize : 0; at < produced;) {
    unsigned ringAt = at & (WindowRingSize - 1);
    unsigned piece = WindowRingSize - ringAt < produced - at ? WindowRingSize - ringAt : produced - at;
    std::memcpy(s.window + ringAt, s.block + at, piece);
    at += piece;
  }
  s.blockFilled = produced & ~(WindowSize - 1);
  s.WindowPos = produced & (WindowRingSize - 1);
  s.windowFilled = produced >= WindowSize;
  s.direct = false;
}

// Before n bytes are written the careful way: writing directly stops where the block has no
// room for them.
inline void MakeRoom(InflateStateRecord& s, unsigned n) {
  if (s.direct && n > s.blockSize - s.WindowPos) MoveToRing(s);
}

bool PutByte(InflateStateRecord& s, uint8_t byte) {
  MakeRoom(s, 1);
  if (s.direct) {
    s.block[s.WindowPos++] = byte;
    return true;
  }
  s.window[s.WindowPos++] = byte;
  return FlushFullHalf(s);
}

inline void Copy8(uint8_t* out, const uint8_t* in) {
  uint64_t chunk;
  std::memcpy(&chunk, in, 8);
  std::memcpy(out, &chunk, 8);
}

// Forward copy within the ring with the meaning of a byte-by-byte copy, writing nothing past
// the match: a source shortly behind the destination repeats the most recent bytes. The
// source does not pass the ring's end.
inline void CopyWithinWindow(uint8_t* window, unsigned dst, unsigned src, unsigned length) {
  uint8_t* out = window + dst;
  const uint8_t* in = window + src;
  if (src < dst && dst - src < 8) {
    if (dst - src == 1) {
      std::memset(out, in[0], length);
      return;
    }
    while (length--) *out++ = *in++;
    return;
  }
  // The last piece of eight may overlap the one before: what it reads is final where the
  // source lies eight or more behind, or where the two ranges do not meet.
  bool tailMayOverlap = src < dst || src - dst >= length;
  if (length >= 8 && tailMayOverlap) {
    unsigned last = length - 8;
    for (unsigned at = 0; at < last; at += 8) Copy8(out + at, in + at);
    Copy8(out + last, in + last);
    return;
  }
  for (; length >= 8; length -= 8, in += 8, out += 8) Copy8(out, in);
  while (length--) *out++ = *in++;
}

// A copy in pieces that stop where the source passes the ring's end or the destination its
// half's end, handing each full half on.
bool CopyMatch(InflateStateRecord& s, unsigned distance, unsigned length) {
  MakeRoom(s, length);
  if (s.direct) {
    CopyWithinWindow(s.block, s.WindowPos, s.WindowPos - distance, length);
    s.WindowPos += length;
    return true;
  }
  unsigned source = s.WindowPos - distance;
  while (length > 0) {
    source &= WindowRingSize - 1;
    unsigned piece = HalfEnd(s.WindowPos) - s.WindowPos;
    if (piece > WindowRingSize - source) piece = WindowRingSize - source;
    if (piece > length) piece = length;
    length -= piece;
    CopyWithinWindow(s.window, s.WindowPos, source, piece);
    s.WindowPos += piece;
    source += piece;
    if (!FlushFullHalf(s)) return false;
  }
  return true;
}

struct BlockCodes {
  const DecodeEntry* literals;
  const DecodeEntry* distances;
  int literalBits, distanceBits;
};

// The fast copies write whole pieces that may run up to 37 bytes past a match.
constexpr unsigned CopySlack = 40;
// A pass of the fast loop starts before its half's end and writes at most a match and its
// slack, or four literals stored two bytes at a time.
static_assert(MaxMatch + CopySlack <= RingOverflow, "a match run past the ring's end must fit the room behind it");

// The fast loop's bit count lives in the low byte of `count`: each entry is subtracted whole,
// its bits taken standing in its low byte, which saves masking them out.
inline unsigned CountOf(uint32_t count) { return count & 0xFF; }

// Tops the fast loop's bit buffer up to at least 56 bits.
inline void Refill(uint64_t& bits, uint32_t& count, const uint8_t*& in) {
  bits |= Load64(in) << (count & 63);
  in += (63 - (count & 63)) >> 3;
  count |= 56;
}

// A base plus its extra bits, which follow its code, the entry's bits taken from the buffer.
// (The bits between the low byte and the code's length, and bits 12 and 13, are clear in a
// base: each shift reads its count as the entry holds it.)
inline unsigned TakeBase(DecodeEntry entry, uint64_t& bits, uint32_t& count) {
  uint64_t taken = bits & Mask(EntryTaken(entry));
  bits >>= entry & 63;
  count -= entry;
  return EntryValue(entry) + static_cast<unsigned>(taken >> ((entry >> 8) & 63));
}

// One or two literals of a plain entry. Two bytes are stored either way: the second, where
// the entry holds one literal, lies ahead of the write position, in the copy slack.
inline void TakeLiterals(DecodeEntry entry, uint64_t& bits, uint32_t& count, uint8_t*& out) {
  bits >>= entry & 63;
  count -= entry;
  uint16_t both = static_cast<uint16_t>(entry >> 16);
  std::memcpy(out, &both, 2);
  out += 1 + ((entry & EntrySecondLiteral) >> 12);
}

// A match copy in pieces of eight, with the meaning of a byte-by-byte copy; the first five
// pieces, enough for most matches, are copied whatever the length. A source less than eight behind is a repeating pattern: its
// first eight bytes are made one by one, then each piece of eight repeats a whole number of
// periods from behind.
inline void CopyWithSlack(uint8_t* out, const uint8_t* in, unsigned distance, unsigned length) {
  static constexpr uint8_t WholePeriods[8] = {0, 8, 8, 9, 8, 10, 12, 14};
  uint8_t* end = out + length;
  if (distance >= 8) {
    Copy8(out, in);
    Copy8(out + 8, in + 8);
    Copy8(out + 16, in + 16);
    Copy8(out + 24, in + 24);
    Copy8(out + 32, in + 32);
    for (out += 40, in += 40; out < end; out += 8, in += 8) Copy8(out, in);
  } else if (distance == 1) {
    uint64_t fill = in[0] * 0x0101010101010101ull;
    for (; out < end; out += 8) std::memcpy(out, &fill, 8);
  } else {
    for (unsigned i = 0; i < 8; i++) out[i] = in[i];
    for (out += 8; out < end; out += 8) Copy8(out, out - WholePeriods[distance]);
  }
}

// A match of the fast loop whose source starts before the ring's end and runs on past it.
[[gnu::noinline]] void CopyAcrossRingEnd(uint8_t* window, unsigned pos, unsigned distance, unsigned length) {
  unsigned source = pos + WindowRingSize - distance, first = WindowRingSize - source;
  CopyWithinWindow(window, pos, source, first);
  CopyWithinWindow(window, pos + first, 0, length - first);
}

// The fast loop's match copy at `out`, which lies before its half's end. A source behind it
// in the ring is contiguous with it, even where the match runs on past the ring's end; one
// that reaches back round the ring's start lies at the ring's end, where the copy's slack
// reads from the room behind the ring.
inline void CopyFast(uint8_t* window, uint8_t* out, unsigned distance, unsigned length) {
  unsigned pos = static_cast<unsigned>(out - window);
  if (distance - pos - 1 < length - 1) {  // pos < distance < pos + length
    CopyAcrossRingEnd(window, pos, distance, length);
    return;
  }
  CopyWithSlack(out, out - distance + (distance > pos ? WindowRingSize : 0), distance, length);
}

// Once the fast loop's output has reached its half's end: passes the half on and, past the
// ring's end, moves what was written beyond it to the ring's start. Returns where the output
// goes on, or nullptr when the output side takes no more.
[[gnu::noinline]] uint8_t* PassHalfOn(InflateStateRecord& s, uint8_t* out, uint8_t* halfEnd) {
  uint8_t* window = s.window;
  bool second = halfEnd == window + WindowRingSize;
  if (!PassOn(s, second ? WindowSize : 0, WindowSize)) return nullptr;
  s.windowFilled = true;
  if (!second) return out;
  size_t past = static_cast<size_t>(out - halfEnd);
  std::memcpy(window, halfEnd, past);
  return window + past;
}

// Where the fast loop stops writing the block directly: a pass writes at most a match and its
// copy's slack.
inline uint8_t* FastBlockEnd(const InflateStateRecord& s) {
  constexpr unsigned margin = MaxMatch + CopySlack;
  return s.block + (s.blockSize > margin ? s.blockSize - margin : 0);
}

// Decodes symbols while the current chunk has room for a refill, with the state in locals.
// Returns InflateOk at the end of the block, InflateBadData, or Continue when the careful step
// must take over. Each pass starts with at least 28 bits and its first symbol looked up, and
// refills once, beside a look-up from the bits left: after a first literal entry, or between
// a length and its distance. The next symbol is looked up before a match is copied.
// Direct: the output goes into the block, up to FastBlockEnd; otherwise into the ring.
template <bool Direct>
[[gnu::always_inline]] inline int DecodeFastLoop(InflateStateRecord& s, const BlockCodes& codes) {
  ByteSourceRecord& input = *s.input;
  uint8_t* window = s.window;
  uint8_t* base = Direct ? s.block : window;
  uint8_t* out = base + s.WindowPos;
  uint8_t* halfEnd = Direct ? FastBlockEnd(s) : window + HalfEnd(s.WindowPos);
  if (input.unread < FastInputMargin || (Direct && out >= halfEnd)) return Continue;
  // Written directly, the block holds the whole stream, so the write position tells how far
  // back the stream reaches; through the ring, it does so until the first half is passed on.
  bool filled = !Direct && s.windowFilled;
  const uint8_t* in = input.readPos;
  const uint8_t* inLimit = in + input.unread - FastInputMargin + 1;
  const DecodeEntry* literals = codes.literals;
  const DecodeEntry* distances = codes.distances;
  constexpr uint64_t literalMask = Mask(LiteralBits), distanceMask = Mask(DistanceBits);
  uint64_t bits = s.BitBuffer;
  uint32_t count = s.BitCount;
  int result = Continue;

  Refill(bits, count, in);
  DecodeEntry entry = literals[bits & literalMask];
  while (in < inLimit) {
    if (!(entry & (EntryPlain | EntryBase))) {  // a link, the end of the block or an invalid code
      entry = FollowLinks(literals, entry, bits);
      if (!(entry & (EntryPlain | EntryBase))) {
        bits >>= EntryTaken(entry);
        count -= entry;
        result = entry ? InflateOk : InflateBadData;
        break;
      }
    }
    if (entry & EntryPlain) {
      // At most 15 bits: the next symbol is looked up from the bits left, beside the refill.
      TakeLiterals(entry, bits, count, out);
      entry = literals[bits & literalMask];
      Refill(bits, count, in);
      if (entry & EntryPlain) {
        TakeLiterals(entry, bits, count, out);
        entry = literals[bits & literalMask];
      }
    } else {
      // A length takes at most 20 bits, and a distance is looked up from at most 8: the
      // refill runs beside the look-up.
      unsigned length = TakeBase(entry, bits, count);
      DecodeEntry distance = distances[bits & distanceMask];
      Refill(bits, count, in);
      if (!(distance & EntryBase)) {
        distance = FollowLinks(distances, distance, bits);
        if (!(distance & EntryBase)) {
          result = InflateBadData;
          break;
        }
      }
      unsigned back = TakeBase(distance, bits, count);
      entry = literals[bits & literalMask];
      // Nothing of the stream stands before its start: a distance reaching there is damage.
      if (!filled && back > static_cast<unsigned>(out - base)) {
        result = InflateBadData;
        break;
      }
      if (Direct)
        CopyWithSlack(out, out - back, back, length);
      else
        CopyFast(window, out, back, length);
      out += length;
    }
    if (out >= halfEnd) {
      if (Direct) break;
      uint8_t* next = PassHalfOn(s, out, halfEnd);
      if (!next) {
        result = InflateBadData;
        break;
      }
      filled = true;
      out = next;
      halfEnd = window + HalfEnd(static_cast<unsigned>(out - window));
    }
  }
  input.unread -= static_cast<uint32_t>(in - input.readPos);
  input.readPos = in;
  s.BitBuffer = bits;
  s.BitCount = CountOf(count);
  s.WindowPos = static_cast<unsigned>(out - base);
  return result;
}

#if defined(__x86_64__)
// With BMI2 a shift by a count in a register, and a mask of its low bits, take one
// instruction each.
template <bool Direct>
[[gnu::noinline]] __attribute__((target("bmi2"))) int DecodeFastBmi2(InflateStateRecord& s, const BlockCodes& codes) {
  return DecodeFastLoop<Direct>(s, codes);
}
#endif

template <bool Direct>
[[gnu::noinline]] int DecodeFastPlain(InflateStateRecord& s, const BlockCodes& codes) {
  return DecodeFastLoop<Direct>(s, codes);
}

int DecodeFast(InflateStateRecord& s, const BlockCodes& codes) {
#if defined(__x86_64__)
  static const bool hasBmi2 = (__builtin_cpu_init(), __builtin_cpu_supports("bmi2"));
  if (hasBmi2) return s.direct ? DecodeFastBmi2<true>(s, codes) : DecodeFastBmi2<false>(s, codes);
#endif
  return s.direct ? DecodeFastPlain<true>(s, codes) : DecodeFastPlain<false>(s, codes);
}

// One symbol (with its match) the careful way: byte-wise input near the end of a chunk,
// window hand-offs inside a copy, and the check for bits taken past the end of the input.
int DecodeStep(InflateStateRecord& s, const BlockCodes& codes) {
  DecodeEntry entry = DecodeSymbol(s, codes.literals, codes.literalBits);
  if (Overrun(s)) return InflateBadData;
  if (entry & EntryPlain) return PutByte(s, static_cast<uint8_t>(EntryValue(entry))) ? Continue : InflateBadData;
  if (!(entry & EntryBase)) return entry ? InflateOk : InflateBadData;
  unsigned length = EntryValue(entry) + Take(s, EntryTaken(entry) - EntryCodeBits(entry));
  entry = DecodeSymbol(s, codes.distances, codes.distanceBits);
  if (!(entry & EntryBase)) return InflateBadData;
  unsigned distance = EntryValue(entry) + Take(s, EntryTaken(entry) - EntryCodeBits(entry));
  if (Overrun(s) || (!s.windowFilled && distance > s.WindowPos)) return InflateBadData;
  return CopyMatch(s, distance, length) ? Continue : InflateBadData;
}

int DecodeStoredBlock(InflateStateRecord& s) {
  ByteSourceRecord& input = *s.input;
  Drop(s, s.BitCount % 8);
  unsigned length = Take(s, 16);
  unsigned complement = Take(s, 16);
  if (Overrun(s)) return InflateBadData;
  if ((length ^ 0xFFFF) != complement) return InflateBadData;
  while (length > 0 && s.BitCount >= 8) {
    if (!PutByte(s, static_cast<uint8_t>(Peek(s, 8)))) return InflateBadData;
    Drop(s, 8);
    length--;
  }
  if (s.BitCount == 0) s.BitBuffer = 0;  // what stood above held the bytes now copied directly
  while (length > 0) {
    if (input.unread == 0) {
      uint16_t byte;
      if (NextByte(input, &byte) == 0) return InflateBadData;
      if (!PutByte(s, static_cast<uint8_t>(byte))) return InflateBadData;
      length--;
      continue;
    }
    MakeRoom(s, 1);
    unsigned piece = (s.direct ? s.blockSize : HalfEnd(s.WindowPos)) - s.WindowPos;
    if (piece > length) piece = length;
    if (piece > input.unread) piece = input.unread;
    std::memcpy((s.direct ? s.block : s.window) + s.WindowPos, input.readPos, piece);
    input.readPos += piece;
    input.unread -= piece;
    length -= piece;
    s.WindowPos += piece;
    if (!FlushFullHalf(s)) return InflateBadData;
  }
  return InflateOk;
}

// The tables of the block being decoded. They are released however the block ends: by its
// result, or by a Throw from the input or output side (an abort, a read or write error).
struct BlockTables {
  DecodeEntry* codeLengths = nullptr;
  DecodeEntry* literals = nullptr;
  DecodeEntry* distances = nullptr;
  ~BlockTables() {
    Release(codeLengths);
    Release(literals);
    Release(distances);
  }
  static void Release(DecodeEntry*& table) {
    FreeDecodeTable(table);
    table = nullptr;
  }
};

inline const DecodeEntry* TableOrNoCode(const DecodeEntry* table) { return table ? table : NoCode; }

// A literal entry whose code leaves room in the first level for a second literal's code takes
// that literal too, from bit 24. The second is looked up at a lower index, which the downward
// walk has not paired yet.
void PairLiterals(DecodeEntry* table, int lookupBits) {
  for (unsigned i = 1u << lookupBits; i-- > 0;) {
    DecodeEntry first = table[i];
    if (!(first & EntryPlain)) continue;
    unsigned used = EntryTaken(first);
    DecodeEntry second = table[i >> used];
    if (!(second & EntryPlain) || used + EntryTaken(second) > static_cast<unsigned>(lookupBits)) continue;
    table[i] = (first & 0x00FF0F00) | (second & 0x00FF0000) << 8 | EntrySecondLiteral | EntryPlain | (used + EntryTaken(second));
  }
}

// Pairing costs a pass over the first level of the literals' table, more than a small entry's
// whole decoding: it waits until the chunk holds this much input (a refill may bring it).
constexpr uint32_t PairingPays = 1024;

// `paired`: the literals' table is paired already (or there is none).
int DecodeWithTables(InflateStateRecord& s, const BlockTables& tables, int literalBits, int distanceBits,
                     bool paired = false) {
  const BlockCodes codes = {TableOrNoCode(tables.literals), TableOrNoCode(tables.distances), literalBits, distanceBits};
  paired = paired || !tables.literals;
  for (;;) {
    if (!paired && s.input->unread >= PairingPays) {
      PairLiterals(tables.literals, literalBits);
      paired = true;
    }
    int result = DecodeFast(s, codes);
    if (result == Continue) result = DecodeStep(s, codes);
    if (result != Continue) return result == InflateOk ? InflateOk : InflateBadData;
  }
}

int BuildFixedTables(BlockTables& tables, int* literalBits, int* distanceBits) {
  uint16_t lengths[288];
  int i = 0;
  for (; i < 144; i++) lengths[i] = 8;
  for (; i < 256; i++) lengths[i] = 9;
  for (; i < 280; i++) lengths[i] = 7;
  for (; i < 288; i++) lengths[i] = 8;
  *literalBits = LiteralBits;
  int result = BuildDecodeTable(lengths, 288, 257, LengthBases, LengthExtraBits, &tables.literals, literalBits, FirstLevel::Kept);
  if (result != TableOk) return result;

  for (i = 0; i < 30; i++) lengths[i] = 5;
  *distanceBits = DistanceBits;
  result = BuildDecodeTable(lengths, 30, 0, DistanceBases, DistanceExtraBits, &tables.distances, distanceBits, FirstLevel::Kept);
  return result > TableIncomplete ? result : TableOk;
}

// The fixed code's tables are the same in every block: built once, paired, and then only read,
// by every thread. A tiny entry's block is most often of the fixed code, and building its
// tables cost more than decoding it.
struct FixedCodeTables {
  BlockTables tables;
  int literalBits, distanceBits;
};

// The shared tables; null where there was no memory for them (the block then builds its own).
const FixedCodeTables* SharedFixedTables() {
  static FixedCodeTables* shared;
  FixedCodeTables* fixed = __atomic_load_n(&shared, __ATOMIC_ACQUIRE);
  if (fixed) return fixed;
  void* place = LocalAlloc(LMEM_FIXED, sizeof(FixedCodeTables));
  if (!place) return nullptr;
  fixed = new (place) FixedCodeTables;
  if (BuildFixedTables(fixed->tables, &fixed->literalBits, &fixed->distanceBits) == TableOk) {
    PairLiterals(fixed->tables.literals, fixed->literalBits);
    FixedCodeTables* none = nullptr;
    if (__atomic_compare_exchange_n(&shared, &none, fixed, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return fixed;
  }
  FixedCodeTables* kept = __atomic_load_n(&shared, __ATOMIC_ACQUIRE);
  fixed->~FixedCodeTables();
  LocalFree(place);
  return kept;
}

int DecodeFixedBlock(InflateStateRecord& s) {
  if (const FixedCodeTables* fixed = SharedFixedTables())
    return DecodeWithTables(s, fixed->tables, fixed->literalBits, fixed->distanceBits, true);
  BlockTables tables;
  int literalBits, distanceBits;
  int result = BuildFixedTables(tables, &literalBits, &distanceBits);
  return result == TableOk ? DecodeWithTables(s, tables, literalBits, distanceBits) : result;
}

// Reads the nl + nd code lengths of a dynamic block as one sequence.
int ReadCodeLengths(InflateStateRecord& s, uint16_t* lengths, unsigned n, const DecodeEntry* codeLengths, int codeLengthBits) {
  unsigned previous = 0;
  for (unsigned i = 0; i < n;) {
    DecodeEntry entry = DecodeSymbol(s, codeLengths, codeLengthBits);
    if (!(entry & EntryPlain)) return InflateBadData;
    unsigned symbol = EntryValue(entry), repeat, value;
    if (symbol < 16) {
      lengths[i++] = static_cast<uint16_t>(symbol);
      previous = symbol;
      continue;
    }
    if (symbol == 16) {
      repeat = 3 + Take(s, 2);
      value = previous;
    } else if (symbol == 17) {
      repeat = 3 + Take(s, 3);
      value = previous = 0;
    } else {
      repeat = 11 + Take(s, 7);
      value = previous = 0;
    }
    if (i + repeat > n) return InflateBadData;
    while (repeat--) lengths[i++] = static_cast<uint16_t>(value);
  }
  return Overrun(s) ? InflateBadData : InflateOk;
}

int DecodeDynamicBlock(InflateStateRecord& s) {
  unsigned nl = 257 + Take(s, 5);
  unsigned nd = 1 + Take(s, 5);
  unsigned nb = 4 + Take(s, 4);
  if (nl > 286 || nd > 30) return InflateBadData;

  uint16_t lengths[316];
  for (unsigned j = 0; j < 19; j++) lengths[CodeLengthOrder[j]] = j < nb ? static_cast<uint16_t>(Take(s, 3)) : 0;
  if (Overrun(s)) return InflateBadData;
  BlockTables tables;
  int codeLengthBits = CodeLengthBits;
  int result = BuildDecodeTable(lengths, 19, 19, nullptr, nullptr, &tables.codeLengths, &codeLengthBits);
  if (result != TableOk) return result;
  result = ReadCodeLengths(s, lengths, nl + nd, TableOrNoCode(tables.codeLengths), codeLengthBits);
  BlockTables::Release(tables.codeLengths);
  if (result != InflateOk) return result;

  int literalBits = LiteralBits;
  result = BuildDecodeTable(lengths, nl, 257, LengthBases, LengthExtraBits, &tables.literals, &literalBits, FirstLevel::Kept);
  if (result != TableOk) return result;
  int distanceBits = DistanceBits;
  result = BuildDecodeTable(lengths + nl, nd, 0, DistanceBases, DistanceExtraBits, &tables.distances, &distanceBits, FirstLevel::Kept);
  if (result != TableOk) return result;
  return DecodeWithTables(s, tables, literalBits, distanceBits);
}

int DecodeBlock(InflateStateRecord& s, bool* final, bool* stored) {
  *final = Take(s, 1) != 0;
  unsigned type = Take(s, 2);
  *stored = type == 0;
  if (Overrun(s)) return InflateBadData;
  switch (type) {
    case 0: return DecodeStoredBlock(s);
    case 1: return DecodeFixedBlock(s);
    case 2: return DecodeDynamicBlock(s);
    default: return InflateBadCode;
  }
}

// Whether the input has ended: the bits left are fewer than `spare` beside those fetched past
// its end, and the source has nothing more.
bool InputEnded(InflateStateRecord& s, unsigned spare) {
  ByteSourceRecord& input = *s.input;
  return s.BitCount < s.padBits + spare && input.unread == 0 && (!input.refill || input.refill(input) == 0);
}

int DecodeBlocks(InflateStateRecord& s) {
  for (;;) {
    bool final, stored;
    int result = DecodeBlock(s, &final, &stored);
    if (result != InflateOk) return result;
    switch (s.ending) {
      case InflateEnding::FinalBlock:
        if (final) return InflateOk;
        break;
      case InflateEnding::PartBeforeLast:
        if (final) return InflateBadData;
        if (stored && InputEnded(s, 1)) return InflateOk;
        break;
      case InflateEnding::LastPart:
        if (final) return InputEnded(s, 8) ? InflateOk : InflateBadData;
        break;
    }
  }
}
}  // namespace

int InflateWith(InflateStateRecord& decoder) {
  decoder.BitBuffer = 0;
  decoder.BitCount = decoder.WindowPos = decoder.padBits = 0;
  decoder.windowFilled = false;
  decoder.blockFilled = 0;
  decoder.direct = decoder.intoBlock;
  int result = DecodeBlocks(decoder);
  // The last half, already in the block, is passed on from the ring like any other, so that a
  // stream ends as it would through the ring.
  if (decoder.direct) MoveToRing(decoder);
  if (result != InflateOk) return result;
  unsigned start = HalfEnd(decoder.WindowPos) - WindowSize;
  return PassOn(decoder, start, decoder.WindowPos - start) ? InflateOk : InflateBadData;
}

int Inflate(InflateStateRecord& decoder, uint8_t* window, ByteSourceRecord& input, ByteSinkRecord& output) {
  decoder.window = window;
  decoder.input = &input;
  decoder.output = &output;
  decoder.intoBlock = false;
  decoder.ending = InflateEnding::FinalBlock;
  return InflateWith(decoder);
}

int InflatePart(InflateStateRecord& decoder, uint8_t* window, ByteSourceRecord& input, ByteSinkRecord& output,
                InflateEnding ending) {
  decoder.window = window;
  decoder.input = &input;
  decoder.output = &output;
  decoder.intoBlock = false;
  decoder.ending = ending;
  return InflateWith(decoder);
}

int InflateInto(InflateStateRecord& decoder, uint8_t* window, ByteSourceRecord& input, uint8_t* block, uint32_t size,
                uint32_t* filled) {
  decoder.window = window;
  decoder.input = &input;
  decoder.output = nullptr;
  decoder.intoBlock = true;
  decoder.ending = InflateEnding::FinalBlock;
  decoder.block = block;
  decoder.blockSize = size;
  int result = InflateWith(decoder);
  *filled = decoder.blockFilled;
  return result;
}
