#include "codecs/inflate.h"

#include <cstring>

#include "codecs/huffman.h"
#include "codecs/inflate_io.h"

InflateStateRecord InflateState;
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

constexpr int FixedLiteralBits = 7, FixedDistanceBits = 5;
constexpr int DynamicLiteralBits = 9, DynamicDistanceBits = 6, CodeLengthBits = 7;
constexpr unsigned MaxMatch = 258;
// The fast loop takes a whole length/distance pair (at most 48 bits) from one refill.
constexpr unsigned FastInputMargin = 8;
constexpr int Continue = -1;

InflateStateRecord& S = InflateState;

constexpr uint64_t Mask(unsigned n) { return (uint64_t{1} << n) - 1; }
inline unsigned Peek(unsigned n) { return static_cast<unsigned>(S.BitBuffer & Mask(n)); }
inline void Drop(unsigned n) {
  S.BitBuffer >>= n;
  S.BitCount -= n;
}
// True once a bit fetched past the end of the input has been consumed.
inline bool Overrun() { return S.BitCount < S.padBits; }

inline uint64_t Load64(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Tops the buffer up to at least 56 bits from the current input chunk. Bits above BitCount
// then hold the start of the next unread byte, which every later fetch ORs in unchanged.
inline void RefillFromChunk() {
  S.BitBuffer |= Load64(InputStream.readPos) << S.BitCount;
  unsigned taken = (63 - S.BitCount) >> 3;
  InputStream.readPos += taken;
  InputStream.unread -= taken;
  S.BitCount |= 56;
}

void NeedByteByByte(unsigned n) {
  while (S.BitCount < n) {
    uint16_t byte = 0;
    if (NextByte(&byte) == 0) S.padBits += 8;
    S.BitBuffer |= uint64_t{byte} << S.BitCount;
    S.BitCount += 8;
  }
}

inline void Need(unsigned n) {
  if (S.BitCount >= n) return;
  if (InputStream.unread >= FastInputMargin)
    RefillFromChunk();
  else
    NeedByteByByte(n);
}

inline unsigned Take(unsigned n) {
  Need(n);
  unsigned value = Peek(n);
  Drop(n);
  return value;
}

// Where the half that `pos` lies in ends.
inline unsigned HalfEnd(unsigned pos) { return pos < WindowSize ? WindowSize : WindowRingSize; }

// FlushWindow passes on the first bytes of InflateWindow: for the ring's second half it points
// there while FlushWindow runs, and back at the ring however FlushWindow ends.
struct SecondHalfShown {
  uint8_t* ring = InflateWindow;
  SecondHalfShown() { InflateWindow = ring + WindowSize; }
  ~SecondHalfShown() { InflateWindow = ring; }
};

// The first `n` bytes of the half that ends at `end`.
bool FlushHalf(unsigned end, unsigned n) {
  if (end == WindowSize) return FlushWindow(static_cast<uint16_t>(n));
  SecondHalfShown shown;
  return FlushWindow(static_cast<uint16_t>(n));
}

// Passes a half on once the write position reaches its end, a multiple of a window.
bool FlushFullHalf() {
  if (S.WindowPos % WindowSize != 0) return true;
  bool flushed = FlushHalf(S.WindowPos, WindowSize);
  S.WindowPos &= WindowRingSize - 1;
  return flushed;
}

bool PutByte(uint8_t byte) {
  InflateWindow[S.WindowPos++] = byte;
  return FlushFullHalf();
}

inline void Copy8(uint8_t* out, const uint8_t* in) {
  uint64_t chunk;
  std::memcpy(&chunk, in, 8);
  std::memcpy(out, &chunk, 8);
}

// Forward copy within the ring with the meaning of a byte-by-byte copy: a source shortly
// behind the destination repeats the most recent bytes. Neither range passes the ring's end.
inline void CopyWithinWindow(unsigned dst, unsigned src, unsigned length) {
  uint8_t* out = InflateWindow + dst;
  const uint8_t* in = InflateWindow + src;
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
bool CopyMatch(unsigned distance, unsigned length) {
  unsigned source = S.WindowPos - distance;
  while (length > 0) {
    source &= WindowRingSize - 1;
    unsigned piece = HalfEnd(S.WindowPos) - S.WindowPos;
    if (piece > WindowRingSize - source) piece = WindowRingSize - source;
    if (piece > length) piece = length;
    length -= piece;
    CopyWithinWindow(S.WindowPos, source, piece);
    S.WindowPos += piece;
    source += piece;
    if (!FlushFullHalf()) return false;
  }
  return true;
}

// Walks the links of a table down to the final entry, taking the bits of each level.
// Returns nullptr for an invalid code or an empty table.
inline const DecodeEntry* DecodeSymbol(const DecodeEntry* table, int lookupBits) {
  if (!table) return nullptr;
  Need(lookupBits);
  const DecodeEntry* entry = &table[Peek(lookupBits)];
  while (entry->Op > OpPlain) {
    if (entry->Op == OpInvalid) return nullptr;
    Drop(entry->Bits);
    unsigned subBits = entry->Op - OpPlain;
    Need(subBits);
    entry = &entry->Table[Peek(subBits)];
  }
  Drop(entry->Bits);
  return entry;
}

// A symbol whose code has at most `width` bits, resolved in one look-up: the value from
// bit 16; for a length or distance base its extra bits from bit 12 and its code's bits from
// bit 8; in the low six bits all the bits the symbol takes; a flag for the kind. 0: the
// symbol takes the walk through the table.
constexpr int FastBits = 11, FastDistanceBits = 8;
constexpr uint32_t PackedLiteral = 0x80, PackedBase = 0x40, PackedTaken = 0x3F, PackedSecondLiteral = 0x100;

uint32_t PackedSymbol(const DecodeEntry* table, int lookupBits, unsigned index, unsigned width) {
  const DecodeEntry* entry = &table[index & Mask(lookupBits)];
  unsigned used = 0;
  while (entry->Op > OpPlain) {
    if (entry->Op == OpInvalid) return 0;
    used += entry->Bits;
    unsigned subBits = entry->Op - OpPlain;
    if (used + subBits > width) return 0;
    entry = &entry->Table[(index >> used) & Mask(subBits)];
  }
  used += entry->Bits;
  if (used > width || entry->Op == OpEndOfBlock) return 0;
  if (entry->Op == OpPlain) return PackedLiteral | uint32_t{entry->Value} << 16 | used;
  return PackedBase | uint32_t{entry->Value} << 16 | uint32_t{entry->Op} << 12 | used << 8 | (used + entry->Op);
}

// The base of a packed length or distance plus its extra bits, taking both from the buffer.
inline unsigned TakePackedBase(uint32_t symbol, uint64_t& bits, unsigned& count) {
  unsigned extra = static_cast<unsigned>(bits >> ((symbol >> 8) & 0xF)) & static_cast<unsigned>(Mask((symbol >> 12) & 0xF));
  bits >>= symbol & PackedTaken;
  count -= symbol & PackedTaken;
  return (symbol >> 16) + extra;
}

// From a first-level entry down its links to the final one, taking the bits of each level
// from the fast loop's locals; nullptr at an invalid slot.
inline const DecodeEntry* WalkFrom(const DecodeEntry* entry, uint64_t& bits, unsigned& count) {
  while (entry->Op > OpPlain) {
    if (entry->Op == OpInvalid) return nullptr;
    bits >>= entry->Bits;
    count -= entry->Bits;
    entry = &entry->Table[bits & Mask(entry->Op - OpPlain)];
  }
  bits >>= entry->Bits;
  count -= entry->Bits;
  return entry;
}

struct BlockCodes {
  const DecodeEntry* literals;
  const DecodeEntry* distances;
  int literalBits, distanceBits;
  const uint32_t* packed;           // 2^FastBits symbols derived from `literals`
  const uint32_t* packedDistances;  // 2^FastDistanceBits symbols derived from `distances`
};

constexpr uint64_t FastMask = Mask(FastBits), FastDistanceMask = Mask(FastDistanceBits);
// The fast copies write whole pieces that may run up to 47 bytes past a match: the
// destination stays that far from its half's end, the source from the ring's. The bytes
// written past a match lie ahead of the write position, where only distances of more than
// a window would reach.
constexpr unsigned CopySlack = 48;
constexpr unsigned FastRoom = MaxMatch + CopySlack;
constexpr unsigned FastSourceEnd = WindowRingSize - CopySlack;

// Tops the fast loop's bit buffer up to at least 56 bits and looks up the symbol it starts with.
inline uint32_t RefillAndPeek(uint64_t& bits, unsigned& count, const uint8_t*& in, const uint32_t* packed) {
  bits |= Load64(in) << count;
  in += (63 - count) >> 3;
  count |= 56;
  return packed[bits & FastMask];
}

inline void Copy16(uint8_t* out, const uint8_t* in) {
  uint8_t chunk[16];
  std::memcpy(chunk, in, 16);
  std::memcpy(out, chunk, 16);
}

// A match copy in pieces of sixteen (eight where the source is less than sixteen behind),
// with the meaning of a byte-by-byte copy; the first pieces, enough for most matches, are
// copied whatever the length. A source less than eight behind is a repeating pattern: its
// first eight bytes are made one by one, then each piece of eight repeats a whole number of
// periods from behind.
inline void CopyWithSlack(uint8_t* out, const uint8_t* in, unsigned distance, unsigned length) {
  static constexpr uint8_t WholePeriods[8] = {0, 8, 8, 9, 8, 10, 12, 14};
  uint8_t* end = out + length;
  if (distance >= 16) {
    Copy16(out, in);
    Copy16(out + 16, in + 16);
    Copy16(out + 32, in + 32);
    for (out += 48, in += 48; out < end; out += 16, in += 16) Copy16(out, in);
  } else if (distance >= 8) {
    Copy8(out, in);
    Copy8(out + 8, in + 8);
    Copy8(out + 16, in + 16);
    for (out += 24, in += 24; out < end; out += 8, in += 8) Copy8(out, in);
  } else if (distance == 1) {
    uint64_t fill = in[0] * 0x0101010101010101ull;
    for (; out < end; out += 8) std::memcpy(out, &fill, 8);
  } else {
    for (unsigned i = 0; i < 8; i++) out[i] = in[i];
    for (out += 8; out < end; out += 8) Copy8(out, out - WholePeriods[distance]);
  }
}

// One or two literals of a packed entry. Two bytes are stored either way: the second, where
// the entry holds one literal, lies ahead of the write position, in the fast loop's room.
inline void TakeLiterals(uint32_t symbol, uint64_t& bits, unsigned& count, uint8_t*& out) {
  bits >>= symbol & PackedTaken;
  count -= symbol & PackedTaken;
  uint16_t both = static_cast<uint16_t>(symbol >> 16);
  std::memcpy(out, &both, 2);
  out += 1 + ((symbol & PackedSecondLiteral) >> 8);
}

// Decodes symbols while a whole pair fits the current chunk and the window's room, with the
// state in locals and the next symbol looked up before a match is copied. Returns InflateOk
// at the end of the block, InflateBadData, or Continue when the careful step must take over.
// The walks of codes longer than the packed tables read the tables through `codes`: the
// locals the packed path needs then stay in registers.
int DecodeFast(const BlockCodes& codes) {
  const uint8_t* in = InputStream.readPos;
  const uint8_t* inLimit = in + (InputStream.unread >= FastInputMargin ? InputStream.unread - FastInputMargin + 1 : 0);
  if (!codes.literals || in >= inLimit) return Continue;
  const uint32_t* packed = codes.packed;
  const uint32_t* packedDistances = codes.packedDistances;
  uint64_t bits = S.BitBuffer;
  unsigned count = S.BitCount;
  uint8_t* window = InflateWindow;
  uint8_t* out = window + S.WindowPos;
  uint8_t* outLimit = window + HalfEnd(S.WindowPos) - FastRoom;
  int result = Continue;

  // Each pass starts with at least 56 bits and its first symbol looked up, and ends with
  // the one refill it may take.
  uint32_t symbol = RefillAndPeek(bits, count, in, packed);
  while (out < outLimit) {
    if (symbol & PackedLiteral) {
      // A second entry needs no refill: at least 45 bits remain after the first.
      TakeLiterals(symbol, bits, count, out);
      symbol = packed[bits & FastMask];
      if (symbol & PackedLiteral) TakeLiterals(symbol, bits, count, out);
      if (in >= inLimit) break;
      symbol = RefillAndPeek(bits, count, in, packed);
      continue;
    }
    unsigned length;
    if (symbol & PackedBase) {
      length = TakePackedBase(symbol, bits, count);
    } else {
      const DecodeEntry* entry = WalkFrom(&codes.literals[bits & Mask(codes.literalBits)], bits, count);
      if (!entry) {
        result = InflateBadData;
        break;
      }
      if (entry->Op == OpPlain) {
        *out++ = static_cast<uint8_t>(entry->Value);
        if (in >= inLimit) break;
        symbol = RefillAndPeek(bits, count, in, packed);
        continue;
      }
      if (entry->Op == OpEndOfBlock) {
        result = InflateOk;
        break;
      }
      length = entry->Value + static_cast<unsigned>(bits & Mask(entry->Op));
      bits >>= entry->Op;
      count -= entry->Op;
    }

    unsigned distance;
    uint32_t packedDistance = packedDistances[bits & FastDistanceMask];
    if (packedDistance) {
      distance = TakePackedBase(packedDistance, bits, count);
    } else {
      if (!codes.distances) {  // a block whose distance code is empty holds only literals
        result = InflateBadData;
        break;
      }
      const DecodeEntry* entry = WalkFrom(&codes.distances[bits & Mask(codes.distanceBits)], bits, count);
      if (!entry) {
        result = InflateBadData;
        break;
      }
      distance = entry->Value + static_cast<unsigned>(bits & Mask(entry->Op));
      bits >>= entry->Op;
      count -= entry->Op;
    }

    bool more = in < inLimit;
    if (more) symbol = RefillAndPeek(bits, count, in, packed);
    unsigned pos = static_cast<unsigned>(out - window);
    unsigned source = (pos - distance) & (WindowRingSize - 1);
    if (source + length <= FastSourceEnd) {
      CopyWithSlack(out, window + source, distance, length);
    } else if (source + length > WindowRingSize) {
      unsigned first = WindowRingSize - source;
      CopyWithinWindow(pos, source, first);
      CopyWithinWindow(pos + first, 0, length - first);
    } else {
      CopyWithinWindow(pos, source, length);
    }
    out += length;
    if (!more) break;
  }
  InputStream.unread -= static_cast<uint32_t>(in - InputStream.readPos);
  InputStream.readPos = in;
  S.BitBuffer = bits;
  S.BitCount = count;
  S.WindowPos = static_cast<unsigned>(out - window);
  return result;
}

// One symbol (with its match) the careful way: byte-wise input near the end of a chunk,
// window hand-offs inside a copy, and the check for bits taken past the end of the input.
int DecodeStep(const BlockCodes& codes) {
  const DecodeEntry* entry = DecodeSymbol(codes.literals, codes.literalBits);
  if (!entry || Overrun()) return InflateBadData;
  if (entry->Op == OpPlain) return PutByte(static_cast<uint8_t>(entry->Value)) ? Continue : InflateBadData;
  if (entry->Op == OpEndOfBlock) return InflateOk;
  unsigned length = entry->Value + Take(entry->Op);
  entry = DecodeSymbol(codes.distances, codes.distanceBits);
  if (!entry) return InflateBadData;
  unsigned distance = entry->Value + Take(entry->Op);
  if (Overrun()) return InflateBadData;
  return CopyMatch(distance, length) ? Continue : InflateBadData;
}

int DecodeCompressedData(const BlockCodes& codes) {
  for (;;) {
    int result = DecodeFast(codes);
    if (result == Continue) result = DecodeStep(codes);
    if (result != Continue) return result;
  }
}

int DecodeStoredBlock() {
  Drop(S.BitCount % 8);
  unsigned length = Take(16);
  unsigned complement = Take(16);
  if (Overrun()) return InflateBadData;
  if ((length ^ 0xFFFF) != complement) return InflateBadData;
  while (length > 0 && S.BitCount >= 8) {
    if (!PutByte(static_cast<uint8_t>(Peek(8)))) return InflateBadData;
    Drop(8);
    length--;
  }
  if (S.BitCount == 0) S.BitBuffer = 0;  // what stood above held the bytes now copied directly
  while (length > 0) {
    if (InputStream.unread == 0) {
      uint16_t byte;
      if (NextByte(&byte) == 0) return InflateBadData;
      if (!PutByte(static_cast<uint8_t>(byte))) return InflateBadData;
      length--;
      continue;
    }
    unsigned piece = HalfEnd(S.WindowPos) - S.WindowPos;
    if (piece > length) piece = length;
    if (piece > InputStream.unread) piece = InputStream.unread;
    std::memcpy(InflateWindow + S.WindowPos, InputStream.readPos, piece);
    InputStream.readPos += piece;
    InputStream.unread -= piece;
    length -= piece;
    S.WindowPos += piece;
    if (!FlushFullHalf()) return InflateBadData;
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

// A packed table of 2^width symbols. A final first-level slot gives the same symbol to every
// index that starts with it, so it is resolved once; slots that link further, index by index.
void PackTable(uint32_t* packed, unsigned width, const DecodeEntry* table, int lookupBits) {
  unsigned size = 1u << width, step = 1u << lookupBits;
  for (unsigned first = 0; first < step && first < size; first++) {
    bool final = table[first].Op <= OpPlain && step <= size;
    uint32_t symbol = PackedSymbol(table, lookupBits, first, width);
    for (unsigned i = first; i < size; i += step) packed[i] = final ? symbol : PackedSymbol(table, lookupBits, i, width);
  }
}

// A literal entry whose code leaves room in the packed width for a second literal's code takes
// that literal too: a literal then follows in one look-up, the second byte from bit 24. The
// second is looked up at a lower index, which the downward walk has not paired yet.
void PairLiterals(uint32_t* packed, unsigned width) {
  for (unsigned i = 1u << width; i-- > 0;) {
    uint32_t first = packed[i];
    if (!(first & PackedLiteral)) continue;
    unsigned used = first & PackedTaken;
    uint32_t second = packed[i >> used];
    if (!(second & PackedLiteral) || used + (second & PackedTaken) > width) continue;
    packed[i] = PackedLiteral | PackedSecondLiteral | (first >> 16 & 0xFF) << 16 | (second >> 16 & 0xFF) << 24 |
                (used + (second & PackedTaken));
  }
}

int DecodeWithTables(const BlockTables& tables, int literalBits, int distanceBits) {
  // Without a literal table the fast loop never starts; without a distance table each of its
  // look-ups finds 0 and the walk reports the damage.
  uint32_t packed[1u << FastBits], packedDistances[1u << FastDistanceBits];
  if (tables.literals) {
    PackTable(packed, FastBits, tables.literals, literalBits);
    PairLiterals(packed, FastBits);
  }
  if (tables.distances) PackTable(packedDistances, FastDistanceBits, tables.distances, distanceBits);
  else std::memset(packedDistances, 0, sizeof packedDistances);
  int result = DecodeCompressedData(
      {tables.literals, tables.distances, literalBits, distanceBits, packed, packedDistances});
  return result == InflateOk ? InflateOk : InflateBadData;
}

int DecodeFixedBlock() {
  uint16_t lengths[288];
  int i = 0;
  for (; i < 144; i++) lengths[i] = 8;
  for (; i < 256; i++) lengths[i] = 9;
  for (; i < 280; i++) lengths[i] = 7;
  for (; i < 288; i++) lengths[i] = 8;
  BlockTables tables;
  int literalBits = FixedLiteralBits;
  int result = BuildDecodeTable(lengths, 288, 257, LengthBases, LengthExtraBits, &tables.literals, &literalBits);
  if (result != TableOk) return result;

  for (i = 0; i < 30; i++) lengths[i] = 5;
  int distanceBits = FixedDistanceBits;
  result = BuildDecodeTable(lengths, 30, 0, DistanceBases, DistanceExtraBits, &tables.distances, &distanceBits);
  if (result > TableIncomplete) return result;
  return DecodeWithTables(tables, literalBits, distanceBits);
}

// Reads the nl + nd code lengths of a dynamic block as one sequence.
int ReadCodeLengths(uint16_t* lengths, unsigned n, const DecodeEntry* codeLengths, int codeLengthBits) {
  unsigned previous = 0;
  for (unsigned i = 0; i < n;) {
    const DecodeEntry* entry = DecodeSymbol(codeLengths, codeLengthBits);
    if (!entry) return InflateBadData;
    unsigned symbol = entry->Value, repeat, value;
    if (symbol < 16) {
      lengths[i++] = static_cast<uint16_t>(symbol);
      previous = symbol;
      continue;
    }
    if (symbol == 16) {
      repeat = 3 + Take(2);
      value = previous;
    } else if (symbol == 17) {
      repeat = 3 + Take(3);
      value = previous = 0;
    } else {
      repeat = 11 + Take(7);
      value = previous = 0;
    }
    if (i + repeat > n) return InflateBadData;
    while (repeat--) lengths[i++] = static_cast<uint16_t>(value);
  }
  return Overrun() ? InflateBadData : InflateOk;
}

int DecodeDynamicBlock() {
  unsigned nl = 257 + Take(5);
  unsigned nd = 1 + Take(5);
  unsigned nb = 4 + Take(4);
  if (nl > 286 || nd > 30) return InflateBadData;

  uint16_t lengths[316];
  for (unsigned j = 0; j < 19; j++) lengths[CodeLengthOrder[j]] = j < nb ? static_cast<uint16_t>(Take(3)) : 0;
  if (Overrun()) return InflateBadData;
  BlockTables tables;
  int codeLengthBits = CodeLengthBits;
  int result = BuildDecodeTable(lengths, 19, 19, nullptr, nullptr, &tables.codeLengths, &codeLengthBits);
  if (result != TableOk) return result;
  result = ReadCodeLengths(lengths, nl + nd, tables.codeLengths, codeLengthBits);
  BlockTables::Release(tables.codeLengths);
  if (result != InflateOk) return result;

  int literalBits = DynamicLiteralBits;
  result = BuildDecodeTable(lengths, nl, 257, LengthBases, LengthExtraBits, &tables.literals, &literalBits);
  if (result != TableOk) return result;
  int distanceBits = DynamicDistanceBits;
  result = BuildDecodeTable(lengths + nl, nd, 0, DistanceBases, DistanceExtraBits, &tables.distances, &distanceBits);
  if (result != TableOk) return result;
  return DecodeWithTables(tables, literalBits, distanceBits);
}

int DecodeBlock(bool* final) {
  *final = Take(1) != 0;
  unsigned type = Take(2);
  if (Overrun()) return InflateBadData;
  switch (type) {
    case 0: return DecodeStoredBlock();
    case 1: return DecodeFixedBlock();
    case 2: return DecodeDynamicBlock();
    default: return InflateBadCode;
  }
}
}  // namespace

int Inflate() {
  S = InflateStateRecord{};
  bool final;
  do {
    int result = DecodeBlock(&final);
    if (result != InflateOk) return result;
  } while (!final);
  unsigned end = HalfEnd(S.WindowPos);
  return FlushHalf(end, S.WindowPos - (end - WindowSize)) ? InflateOk : InflateBadData;
}
