// Multi-level lookup tables for the canonical Huffman codes of deflate.
#pragma once
#include <cstdint>

enum : uint8_t {
  OpEndOfBlock = 15,
  OpPlain = 16,       // a literal byte or a code-length symbol
  OpInvalid = 99,
  // 0..13: a length or distance base with that many extra bits; 17..32: a link to a
  // sub-table with Op - 16 index bits.
};

// One table slot. A table reference does not fit the 16-bit Value on this platform, so
// links (and a table's header, for the chain) carry it in a field of their own.
struct DecodeEntry {
  uint8_t Op;
  uint8_t Bits;
  uint16_t Value;
  DecodeEntry* Table;
};

enum : int { TableOk = 0, TableIncomplete = 1, TableOversubscribed = 2, TableNoMemory = 3 };

constexpr int MaxCodeLength = 16;
constexpr int MaxCodeSymbols = 288;
// The widest table: the first level's width is raised to the shortest length only this far.
// Codes of up to 288 symbols whose shortest length reaches it are all incomplete, so the cap
// bounds the tables of bad data without changing those of any usable code.
constexpr int MaxTableBits = 9;

// lookupBits: in, the wanted first-level width; out, the width used (0 without a table).
int BuildDecodeTable(const uint16_t* lengths, unsigned symbolCount, unsigned plainCount,
                     const uint16_t* bases, const uint16_t* extraBits, DecodeEntry** table,
                     int* lookupBits);
int FreeDecodeTable(DecodeEntry* table);
