// Lookup tables for the canonical Huffman codes of deflate, built straight into the form the
// decoder reads: one 32-bit entry per slot, the first level and its sub-tables in one block.
#pragma once
#include <cstdint>

// A table slot:
//   bits 0-7   every bit the entry takes: the code (over all levels) and a base's extra bits;
//              a link: the index bits of its sub-table
//   bits 8-11  the code's length, where a base's extra bits start; a link: the bits resolved
//              above its sub-table
//   bit 12     a second literal (in a plain entry)     bit 13  a link to a sub-table
//   bit 14     a length or distance base               bit 15  a plain symbol (a literal or a
//                                                              code-length symbol)
//   bits 16-31 the symbol, the base, or a link's sub-table (its first slot, counted from the
//              first level's); a second literal in bits 24-31
// 0 is an invalid code; any other entry without a flag is the end of the block.
typedef uint32_t DecodeEntry;
enum : uint32_t {
  EntrySecondLiteral = 0x1000,
  EntryLink = 0x2000,
  EntryBase = 0x4000,
  EntryPlain = 0x8000,
};

inline unsigned EntryTaken(DecodeEntry e) { return e & 0xFF; }
inline unsigned EntryCodeBits(DecodeEntry e) { return (e >> 8) & 0xF; }
inline unsigned EntryValue(DecodeEntry e) { return e >> 16; }

// The kind of an entry as a byte: 0..13 a base with that many extra bits, 15 end of block,
// 16 plain, 17..32 a link to a sub-table of that less 16 index bits, 99 invalid.
enum : uint8_t { OpEndOfBlock = 15, OpPlain = 16, OpInvalid = 99 };
inline unsigned EntryOp(DecodeEntry e) {
  if (e & EntryLink) return OpPlain + EntryTaken(e);
  if (e & EntryBase) return EntryTaken(e) - EntryCodeBits(e);
  if (e & EntryPlain) return OpPlain;
  return e ? OpEndOfBlock : OpInvalid;
}

// The one walk of a table: from the entry that the first level gave for `bits` (the next bits
// of the stream, first bit in bit 0) down its links to the code's final entry.
inline DecodeEntry FollowLinks(const DecodeEntry* table, DecodeEntry entry, uint64_t bits) {
  while (entry & EntryLink)
    entry = table[EntryValue(entry) + ((bits >> EntryCodeBits(entry)) & ((1u << EntryTaken(entry)) - 1))];
  return entry;
}

inline DecodeEntry LookUpCode(const DecodeEntry* table, int lookupBits, uint64_t bits) {
  return FollowLinks(table, table[bits & ((uint64_t{1} << lookupBits) - 1)], bits);
}

enum : int { TableOk = 0, TableIncomplete = 1, TableOversubscribed = 2, TableNoMemory = 3 };

constexpr int MaxCodeLength = 15;
constexpr int MaxCodeSymbols = 288;
// The widest first level: the wanted width is raised to the shortest length only this far.
// Codes of up to 288 symbols whose shortest length reaches past it are all incomplete.
constexpr int MaxTableBits = 11;

// How wide the first level is where a code's longest length is below the wanted width: that
// length, or the wanted width with each entry repeated at every index that starts with its
// code (a decoder can then mask its look-ups with a constant).
enum class FirstLevel { Lowered, Kept };

// lookupBits: in, the wanted first-level width; out, the width used (0 without a table).
int BuildDecodeTable(const uint16_t* lengths, unsigned symbolCount, unsigned plainCount,
                     const uint16_t* bases, const uint16_t* extraBits, DecodeEntry** table,
                     int* lookupBits, FirstLevel firstLevel = FirstLevel::Lowered);
int FreeDecodeTable(DecodeEntry* table);
