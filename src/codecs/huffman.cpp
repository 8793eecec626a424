#include "codecs/huffman.h"

#include "platform/kernel.h"
#include "startup/fatal.h"

namespace {
struct CodeShape {
  unsigned count[MaxCodeLength + 2];  // codes of each length; fillers included once counted
  int minLen, maxLen;
  uint16_t sorted[MaxCodeSymbols];  // the symbols that have a code, shortest codes first
  unsigned sortedCount;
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

// Frees every table of a chain after a failed allocation and reports it. The caller's
// reference is cleared first, so that nothing released is released again on the way out.
[[noreturn]] void FailOutOfMemory(DecodeEntry** table) {
  DecodeEntry* chain = *table;
  *table = nullptr;
  FreeDecodeTable(chain);
  ReportFatal(OutOfMemoryText);
}

// A table of 2^MaxTableBits entries and its header must fit one allocation of the local heap,
// whose size is 16 bits wide.
static_assert(((1u << MaxTableBits) + 1) * sizeof(DecodeEntry) <= 0xFFFF, "tables exceed the local heap");

DecodeEntry* AllocateTable(int indexBits) {
  return static_cast<DecodeEntry*>(LocalAlloc(LPTR, ((1u << indexBits) + 1) * sizeof(DecodeEntry)));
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

DecodeEntry MakeEntry(const CodeShape& shape, unsigned& nextSorted, unsigned plainCount,
                      const uint16_t* bases, const uint16_t* extraBits, int bits) {
  DecodeEntry entry{};
  entry.Bits = static_cast<uint8_t>(bits);
  if (nextSorted >= shape.sortedCount) {
    entry.Op = OpInvalid;
    return entry;
  }
  unsigned sym = shape.sorted[nextSorted++];
  if (sym < plainCount) {
    entry.Op = sym < 256 ? OpPlain : OpEndOfBlock;
    entry.Value = static_cast<uint16_t>(sym);
  } else {
    entry.Op = static_cast<uint8_t>(extraBits[sym - plainCount]);
    entry.Value = bases[sym - plainCount];
  }
  return entry;
}

unsigned NextReversedCode(unsigned code, int len) {
  unsigned m = 1u << (len - 1);
  while (code & m) {
    code ^= m;
    m >>= 1;
  }
  return code ^ m;
}

void MakeTables(CodeShape& shape, int l, unsigned plainCount, const uint16_t* bases,
                const uint16_t* extraBits, DecodeEntry** table) {
  DecodeEntry* levelTable[MaxCodeLength];
  int levelBits[MaxCodeLength];
  unsigned levelPattern[MaxCodeLength] = {};
  DecodeEntry** linkSlot = table;
  unsigned code = 0, nextSorted = 0;
  int level = -1, w = -l;
  *table = nullptr;
  for (int len = shape.minLen; len <= shape.maxLen; len++) {
    for (unsigned left = shape.count[len]; left > 0; left--) {
      while (len > w + l) {
        level++;
        w += l;
        int cap = shape.maxLen - w < l ? shape.maxLen - w : l;
        int j = SubTableBits(shape, len, w, cap, left);
        DecodeEntry* header = AllocateTable(j);
        if (!header) FailOutOfMemory(table);
        *linkSlot = header + 1;
        linkSlot = &header->Table;
        levelTable[level] = header + 1;
        levelBits[level] = j;
        if (level > 0) {
          levelPattern[level] = code;
          DecodeEntry& link = levelTable[level - 1][code >> (w - l)];
          link.Op = static_cast<uint8_t>(OpPlain + j);
          link.Bits = static_cast<uint8_t>(l);
          link.Table = header + 1;
        }
      }
      DecodeEntry entry = MakeEntry(shape, nextSorted, plainCount, bases, extraBits, len - w);
      for (unsigned index = code >> w; index < (1u << levelBits[level]); index += 1u << (len - w))
        levelTable[level][index] = entry;
      code = NextReversedCode(code, len);
      while ((code & ((1u << w) - 1)) != levelPattern[level]) {
        level--;
        w -= l;
      }
    }
  }
}
}  // namespace

int BuildDecodeTable(const uint16_t* lengths, unsigned symbolCount, unsigned plainCount,
                     const uint16_t* bases, const uint16_t* extraBits, DecodeEntry** table,
                     int* lookupBits) {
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
  if (l > shape.maxLen) l = shape.maxLen;
  *lookupBits = l;

  long free = FreePatterns(shape);
  if (free < 0) return TableOversubscribed;
  shape.count[shape.maxLen] += static_cast<unsigned>(free);

  SortSymbols(lengths, symbolCount, shape);
  MakeTables(shape, l, plainCount, bases, extraBits, table);
  return free > 0 && shape.maxLen != 1 ? TableIncomplete : TableOk;
}

int FreeDecodeTable(DecodeEntry* table) {
  while (table) {
    DecodeEntry* header = table - 1;
    table = header->Table;
    LocalFree(header);
  }
  return 0;
}
