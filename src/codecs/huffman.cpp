#include "codecs/huffman.h"

#include <cstring>

#include "platform/kernel.h"

namespace {
struct CodeShape {
  unsigned count[MaxCodeLength + 2];  // codes of each length; fillers included once counted
  int minLen, maxLen;
  uint16_t sorted[MaxCodeSymbols];  // the symbols that have a code, shortest codes first
  unsigned sortedCount;
};

// What the entries of a code are made from.
struct Symbols {
  const CodeShape& shape;
  unsigned plainCount;
  const uint16_t* bases;
  const uint16_t* extraBits;
};

void CountLengths(const uint16_t* lengths, unsigned n, CodeShape& shape) {
  for (unsigned& c : shape.count) c = 0;
  for (unsigned i = 0; i < n; i++) shape.count[lengths[i]]++;
  shape.minLen = 1;
  while (shape.minLen <= MaxCodeLength && shape.count[shape.minLen] == 0) shape.minLen++;
  shape.maxLen = MaxCodeLength;
  while (shape.maxLen > 0 && shape.count[shape.maxLen] == 0) shape.maxLen--;
}

// Returns the patterns the lengths leave free, or -1 when they describe more codes than fit.
long FreePatterns(const CodeShape& shape) {
  long free = 1L << shape.minLen;
  for (int len = shape.minLen; len < shape.maxLen; len++) {
    free -= shape.count[len];
    if (free < 0) return -1;
    free *= 2;
  }
  free -= shape.count[shape.maxLen];
  return free;
}

void SortSymbols(const uint16_t* lengths, unsigned n, CodeShape& shape) {
  unsigned offset[MaxCodeLength + 2];
  offset[1] = 0;
  for (int len = 1; len <= MaxCodeLength; len++) offset[len + 1] = offset[len] + shape.count[len];
  shape.sortedCount = 0;
  for (unsigned sym = 0; sym < n; sym++)
    if (lengths[sym] != 0) {
      shape.sorted[offset[lengths[sym]]++] = static_cast<uint16_t>(sym);
      shape.sortedCount++;
    }
}

// One allocation of the local heap holds a code's tables; its size is 16 bits wide.
constexpr unsigned MaxTableEntries = 0xFFFF / sizeof(DecodeEntry);
static_assert((1u << MaxTableBits) <= MaxTableEntries, "the first level exceeds the local heap");

// The final entry of the code of length `len` for a symbol; 0 for a symbol that no stream
// may use (the extra-bit count 99 marks them).
DecodeEntry MakeEntry(const Symbols& symbols, unsigned sym, unsigned len) {
  if (sym < symbols.plainCount) return sym << 16 | (sym < 256 ? unsigned{EntryPlain} : 0u) | len << 8 | len;
  unsigned extra = symbols.extraBits[sym - symbols.plainCount];
  if (extra == OpInvalid) return 0;
  return uint32_t{symbols.bases[sym - symbols.plainCount]} << 16 | EntryBase | len << 8 | (len + extra);
}

unsigned NextReversedCode(unsigned code, int len) {
  unsigned m = 1u << (len - 1);
  while (code & m) {
    code ^= m;
    m >>= 1;
  }
  return code ^ m;
}

// The first code longer than `l` bits, bit-reversed: canonical codes count up from 0, one more
// bit at each length.
unsigned FirstLongCode(const CodeShape& shape, int l) {
  unsigned canonical = 0;
  for (int len = 1; len <= l; len++) canonical = (canonical + shape.count[len]) << 1;
  unsigned reversed = 0;
  for (int i = 0; i <= l; i++) reversed |= ((canonical >> i) & 1u) << (l - i);
  return reversed;
}

// The width of a new table for codes of length len at w resolved bits: as narrow as the
// codes below its link allow, never wider than cap. A code that reaches past cap makes this a
// table of links, which must be exactly cap (= the lookup bits) wide.
int SubTableBits(const CodeShape& shape, int len, int w, int cap, unsigned left) {
  int j = len - w < cap ? len - w : cap;
  if ((1u << j) > left) {
    unsigned spare = (1u << j) - left;
    while (j < cap) {
      j++;
      spare <<= 1;
      if (spare <= shape.count[w + j]) break;
      spare -= shape.count[w + j];
    }
  }
  return j;
}

// The codes of up to `l` bits in the first level. Each length's codes are entered once into
// the slots that the length indexes, which are then doubled for the next length: a code
// shorter than the index stands at every slot whose low bits equal it. Slots no code reaches
// stay 0 (invalid), or become links.
void FillFirstLevel(const Symbols& symbols, int l, DecodeEntry* table) {
  const CodeShape& shape = symbols.shape;
  int first = shape.minLen < l ? shape.minLen : l;
  std::memset(table, 0, (size_t{1} << first) * sizeof(DecodeEntry));
  unsigned code = 0, placed = 0;
  for (int len = first; len <= l; len++) {
    for (unsigned left = len >= shape.minLen ? shape.count[len] : 0; left > 0 && placed < shape.sortedCount; left--) {
      table[code] = MakeEntry(symbols, shape.sorted[placed++], static_cast<unsigned>(len));
      code = NextReversedCode(code, len);
    }
    if (len < l) std::memcpy(table + (size_t{1} << len), table, (size_t{1} << len) * sizeof(DecodeEntry));
  }
}

// The codes longer than `l` bits, in sub-tables that follow the first level in the same block:
// with `table`, entered with their links; without, only counted. Returns the entries of all
// levels.
unsigned PlaceLongCodes(const Symbols& symbols, int l, DecodeEntry* table) {
  const CodeShape& shape = symbols.shape;
  unsigned levelStart[MaxCodeLength + 1] = {0}, levelPattern[MaxCodeLength + 1] = {0};
  int levelBits[MaxCodeLength + 1] = {l};
  unsigned code = FirstLongCode(shape, l), next = 1u << l;
  unsigned placed = 0;  // the codes of the first level come first in the sorted list
  for (int len = 1; len <= l; len++) placed += shape.count[len];
  int level = 0, w = 0;
  for (int len = l + 1; len <= shape.maxLen; len++) {
    for (unsigned left = shape.count[len]; left > 0 && placed < shape.sortedCount; left--) {
      while (len > w + l) {
        level++;
        w += l;
        int cap = shape.maxLen - w < l ? shape.maxLen - w : l;
        int j = SubTableBits(shape, len, w, cap, left);
        levelStart[level] = next;
        levelBits[level] = j;
        levelPattern[level] = code;
        if (table)
          table[levelStart[level - 1] + (code >> (w - l))] = next << 16 | EntryLink | static_cast<unsigned>(w) << 8 | static_cast<unsigned>(j);
        next += 1u << j;
      }
      if (table) {
        DecodeEntry entry = MakeEntry(symbols, shape.sorted[placed], static_cast<unsigned>(len));
        DecodeEntry* at = table + levelStart[level];
        for (unsigned index = code >> w; index < (1u << levelBits[level]); index += 1u << (len - w)) at[index] = entry;
      }
      placed++;
      code = NextReversedCode(code, len);
      while ((code & ((1u << w) - 1)) != levelPattern[level]) {
        level--;
        w -= l;
      }
    }
  }
  return next;
}
}  // namespace

int BuildDecodeTable(const uint16_t* lengths, unsigned symbolCount, unsigned plainCount,
                     const uint16_t* bases, const uint16_t* extraBits, DecodeEntry** table,
                     int* lookupBits, FirstLevel firstLevel) {
  CodeShape shape;
  CountLengths(lengths, symbolCount, shape);
  if (shape.maxLen == 0) {
    *table = nullptr;
    *lookupBits = 0;
    return TableOk;
  }
  int l = *lookupBits;
  if (l < shape.minLen) l = shape.minLen;
  if (l > MaxTableBits) l = MaxTableBits;
  if (l > shape.maxLen && firstLevel == FirstLevel::Lowered) l = shape.maxLen;
  *lookupBits = l;

  long free = FreePatterns(shape);
  if (free < 0) return TableOversubscribed;
  // The free patterns count as codes of the longest length where the sub-tables are sized,
  // so that the tables are those of the complete code; no entry is made for them.
  shape.count[shape.maxLen] += static_cast<unsigned>(free);

  SortSymbols(lengths, symbolCount, shape);
  Symbols symbols{shape, plainCount, bases, extraBits};
  unsigned entries = PlaceLongCodes(symbols, l, nullptr);
  // An incomplete code leaves slots of its sub-tables to no code: they must read as invalid.
  DecodeEntry* block = entries <= MaxTableEntries
                           ? static_cast<DecodeEntry*>(LocalAlloc(free > 0 ? LPTR : LMEM_FIXED, static_cast<UINT>(entries * sizeof(DecodeEntry))))
                           : nullptr;
  if (!block) return TableNoMemory;
  FillFirstLevel(symbols, l, block);
  PlaceLongCodes(symbols, l, block);
  *table = block;
  return free > 0 && shape.maxLen != 1 ? TableIncomplete : TableOk;
}

int FreeDecodeTable(DecodeEntry* table) {
  if (table) LocalFree(table);
  return 0;
}
