#include "codecs/huffman.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "codecs/inflate.h"
#include "platform/kernel.h"
#include "support/deflate_streams.h"
#include "support/inflate_runner.h"

namespace {
using Lengths = std::vector<uint16_t>;

struct Built {
  int result;
  DecodeEntry* table = nullptr;
  // Goes in as the wanted first-level width and comes back as the width the table really has.
  int lookupBits;
};

Built Build(const Lengths& lengths, int wanted, unsigned plain = 288, FirstLevel firstLevel = FirstLevel::Lowered) {
  // Bases that name their own symbol, so that every entry's Value is its symbol.
  uint16_t bases[288], extra[288] = {};
  // Symbols below s are plain, the others take their value from bases. 30 lengths with the default
  // 288 give s = 30. With plain 257, symbol 257 uses bases[0], which holds 0 + 257; with plain 0
  // the bases cover all symbols.
  unsigned s = std::min<unsigned>(plain, static_cast<unsigned>(lengths.size()));
  for (unsigned i = 0; i < 288; i++) bases[i] = static_cast<uint16_t>(i + s);
  Built b;
  b.lookupBits = wanted;
  b.result = BuildDecodeTable(lengths.data(), static_cast<unsigned>(lengths.size()), s, bases, extra, &b.table,
                              &b.lookupBits, firstLevel);
  return b;
}

struct Decoded {
  DecodeEntry entry;
  int bits;    // code bits taken over all levels
  int levels;  // tables visited
};

// Follows the links for the bit pattern `code` (first code bit in bit 0), as the decoder does.
Decoded Lookup(const Built& b, uint32_t code) {
  Decoded d{b.table[code & ((1u << b.lookupBits) - 1)], 0, 1};
  // An op above OpPlain, other than OpInvalid, is a link: the excess is the index width of the
  // next table and the value is its offset from b.table. The shift counts from the start of the
  // code, so code itself is never shortened and the last entry's bits are the full length. A link
  // with 7 code bits and op OpPlain + 2 indexes with (code >> 7) & 3.
  while (EntryOp(d.entry) > OpPlain && EntryOp(d.entry) != OpInvalid) {
    d.entry = b.table[EntryValue(d.entry) + ((code >> EntryCodeBits(d.entry)) & ((1u << (EntryOp(d.entry) - OpPlain)) - 1))];
    d.levels++;
  }
  d.bits = static_cast<int>(EntryCodeBits(d.entry));
  return d;
}

// The canonical codes of RFC 1951, bit-reversed so that the first code bit is bit 0.
std::vector<uint32_t> CanonicalCodes(const Lengths& lengths) {
  unsigned count[17] = {}, next[17] = {};
  for (auto l : lengths) count[l]++;
  // Unused symbols must not count, or the first one-bit code would not be 0.
  count[0] = 0;
  // The first code of each length follows from the shorter ones. Lengths {1, 2} give next[1] = 0
  // and next[2] = (0 + 1) << 1 = 2, so symbol 1 has code 10, which the reversal below turns into
  // pattern 1.
  for (int bits = 1, code = 0; bits <= 16; bits++) next[bits] = code = (code + count[bits - 1]) << 1;
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); s++) {
    if (!lengths[s]) continue;
    uint32_t c = next[lengths[s]]++, r = 0;
    for (int i = 0; i < lengths[s]; i++) r |= ((c >> i) & 1u) << (lengths[s] - 1 - i);
    codes[s] = r;
  }
  return codes;
}

// Every symbol decodes to itself through its own code, with its own length.
void ExpectEverySymbolDecodes(const Built& b, const Lengths& lengths) {
  std::vector<uint32_t> codes = CanonicalCodes(lengths);
  for (size_t s = 0; s < lengths.size(); s++) {
    if (!lengths[s]) continue;
    Decoded d = Lookup(b, codes[s]);
    ASSERT_EQ(EntryValue(d.entry), s) << "symbol " << s;
    ASSERT_EQ(d.bits, lengths[s]) << "symbol " << s;
  }
}

// Counts the links in the first level by the width of the table they lead to; links inside
// sub-tables are not visited.
std::map<int, int> SubTableWidths(const Built& b) {
  std::map<int, int> widths;
  for (uint32_t i = 0; i < (1u << b.lookupBits); i++)
    if (EntryOp(b.table[i]) > OpPlain && EntryOp(b.table[i]) != OpInvalid) widths[EntryOp(b.table[i]) - OpPlain]++;
  return widths;
}

Lengths FixedLiteralLengths() {
  Lengths l(288);
  for (int i = 0; i < 288; i++) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  return l;
}

TEST(HuffmanTables, AllLengthsZeroBuildsNothing) {
  Built b = Build(Lengths(30, 0), 6);
  EXPECT_EQ(b.result, TableOk);
  EXPECT_EQ(b.table, nullptr);
  EXPECT_EQ(b.lookupBits, 0);
}

TEST(HuffmanTables, ResultsForSmallCodes) {
  // The sum of 2^-length decides: {1, 1} gives 1, {1, 2} and {2, 2, 2} give 3/4, {1, 1, 1} gives
  // 3/2 and nine threes give 9/8. A lone one-bit code sums to 1/2 and is still accepted as ok.
  struct Case {
    Lengths lengths;
    int result;
  } cases[] = {
      {{1, 1}, TableOk},
      {{1, 1, 1}, TableOversubscribed},
      {{1, 2}, TableIncomplete},
      {{2, 2, 2}, TableIncomplete},
      {{1, 0, 0}, TableOk},
      {{3, 3, 3, 3, 3, 3, 3, 3, 3}, TableOversubscribed},
  };
  for (const Case& c : cases) {
    Built b = Build(c.lengths, 7);
    EXPECT_EQ(b.result, c.result) << ::testing::PrintToString(c.lengths);
    // An incomplete code still comes with a table to free; an over-subscribed one does not.
    if (b.result <= TableIncomplete) FreeDecodeTable(b.table);
  }
}

TEST(HuffmanTables, OversubscribedAllocatesNothingAndLeavesTheReference) {
  DecodeEntry sentinel{};
  Built b;
  b.table = &sentinel;
  b.lookupBits = 7;
  Lengths lengths = {1, 1, 1};
  // With the first allocation set to fail, getting the over-subscribed result shows that the
  // lengths are judged before memory is asked for.
  FailAllocationAfter(1);
  b.result = BuildDecodeTable(lengths.data(), 3, 3, nullptr, nullptr, &b.table, &b.lookupBits);
  FailAllocationAfter(0);
  EXPECT_EQ(b.result, TableOversubscribed);
  EXPECT_EQ(b.table, &sentinel);
}

TEST(HuffmanTables, SingleOneBitCodeLeavesTheOtherPatternInvalid) {
  Lengths lengths(30, 0);
  lengths[4] = 1;
  Built b = Build(lengths, 6, 0);
  EXPECT_EQ(b.result, TableOk);
  EXPECT_EQ(b.lookupBits, 1);
  EXPECT_EQ(EntryCodeBits(b.table[0]), 1u);
  EXPECT_EQ(EntryOp(b.table[1]), OpInvalid);
  FreeDecodeTable(b.table);
}

TEST(HuffmanTables, FreePatternOfAnIncompleteCodeIsInvalid) {
  Built b = Build({1, 2}, 7, 2);
  ASSERT_EQ(b.result, TableIncomplete);
  EXPECT_EQ(b.lookupBits, 2);
  // Code 0 fills indexes 0 and 2, where bit 0 is clear. Code 10 is index 1 after reversal, and
  // index 3 is the pattern that nothing uses.
  EXPECT_EQ(EntryValue(b.table[0]), 0u);
  EXPECT_EQ(EntryValue(b.table[2]), 0u);
  EXPECT_EQ(EntryValue(b.table[1]), 1u);
  EXPECT_EQ(EntryCodeBits(b.table[1]), 2u);
  EXPECT_EQ(EntryOp(b.table[3]), OpInvalid);
  FreeDecodeTable(b.table);
}

TEST(HuffmanTables, FixedDistanceCodeIsOneTableWithTwoInvalidCodes) {
  Built b = Build(Lengths(30, 5), 5, 0);
  EXPECT_EQ(b.result, TableIncomplete);
  EXPECT_EQ(b.lookupBits, 5);
  EXPECT_TRUE(SubTableWidths(b).empty());
  // Thirty 5-bit codes leave two of the 32 patterns free. Asking for 32 symbols yields the
  // patterns that 30 and 31 would have had.
  std::vector<uint32_t> codes = CanonicalCodes(Lengths(32, 5));
  EXPECT_EQ(EntryOp(b.table[codes[30]]), OpInvalid);
  EXPECT_EQ(EntryOp(b.table[codes[31]]), OpInvalid);
  ExpectEverySymbolDecodes(b, Lengths(30, 5));
  FreeDecodeTable(b.table);
}

TEST(HuffmanTables, FixedLiteralCodeHas104SubTables) {
  Lengths lengths = FixedLiteralLengths();
  Built b = Build(lengths, 7, 257);
  ASSERT_EQ(b.result, TableOk);
  EXPECT_EQ(b.lookupBits, 7);
  std::map<int, int> widths = SubTableWidths(b);
  // Of the 128 first-level entries, the 24 seven-bit codes fill 24 directly. The 152 eight-bit
  // codes share 76 prefixes in pairs, and the 112 nine-bit codes share 28 in fours, so 76 + 28 =
  // 104 links.
  EXPECT_EQ(widths[1], 76);
  EXPECT_EQ(widths[2], 28);
  EXPECT_EQ(widths.size(), 2u);
  ExpectEverySymbolDecodes(b, lengths);
  std::vector<uint32_t> codes = CanonicalCodes(lengths);
  EXPECT_EQ(EntryOp(Lookup(b, codes[256]).entry), OpEndOfBlock);
  EXPECT_EQ(EntryOp(Lookup(b, codes[65]).entry), OpPlain);
  FreeDecodeTable(b.table);
}

TEST(HuffmanTables, LookupBitsAreClampedToTheLengthsInUse) {
  Lengths lowered = {4, 4, 4, 4, 3, 3, 3, 3, 3, 3};  // complete, longest 4
  Built b = Build(lowered, 7);
  EXPECT_EQ(b.result, TableOk);
  EXPECT_EQ(b.lookupBits, 4);
  ExpectEverySymbolDecodes(b, lowered);
  FreeDecodeTable(b.table);

  // The other direction: eight 3-bit codes raise a wanted width of 2 to 3.
  Built raised = Build(Lengths(8, 3), 2);
  EXPECT_EQ(raised.lookupBits, 3);
  FreeDecodeTable(raised.table);
}

// A first level kept at the wanted width repeats the lowered one's entries: the same result,
// and at every index the entry the lowered table holds for its low bits.
TEST(HuffmanTables, AKeptFirstLevelRepeatsTheLoweredOne) {
  Lengths oneBit(30, 0);
  oneBit[4] = 1;
  struct Case {
    const char* name;
    Lengths lengths;
    int wanted;
  } cases[] = {
      {"a single one-bit code", oneBit, 8},
      {"the fixed distance code", Lengths(30, 5), 8},
      {"a complete code of up to 4 bits", {4, 4, 4, 4, 3, 3, 3, 3, 3, 3}, 11},
      {"the fixed literal code", FixedLiteralLengths(), 11},
  };
  for (const Case& c : cases) {
    Built lowered = Build(c.lengths, c.wanted, 0), kept = Build(c.lengths, c.wanted, 0, FirstLevel::Kept);
    EXPECT_EQ(kept.result, lowered.result) << c.name;
    ASSERT_EQ(kept.lookupBits, c.wanted) << c.name;
    // Lookup masks i to each table's own width, so the 256 indexes of the kept distance table meet
    // each of the 32 lowered entries eight times.
    for (uint32_t i = 0; i < (1u << c.wanted); i++)
      ASSERT_EQ(Lookup(kept, i).entry, Lookup(lowered, i).entry) << c.name << " index " << i;
    FreeDecodeTable(lowered.table);
    FreeDecodeTable(kept.table);
  }
}

// Incomplete codes whose shortest length is above the widest table, as a damaged dynamic
// header gives them: the first level stops at that width and sub-tables hold the rest.
TEST(HuffmanTables, ShortestLengthAboveTheWidestTableBuildsSubTables) {
  for (uint16_t shortest = MaxTableBits + 1; shortest <= 15; shortest++) {
    for (unsigned symbols : {2u, 30u, 286u}) {
      Lengths lengths(symbols, 0);
      lengths[0] = lengths[symbols - 1] = shortest;
      // Set last on purpose: with two symbols this is also the last symbol, which then has 15
      // instead of the shortest length.
      lengths[symbols / 2] = 15;
      for (int wanted : {6, 9}) {
        Built b = Build(lengths, wanted, 0);
        ASSERT_EQ(b.result, TableIncomplete) << shortest << " " << symbols;
        // Both wanted widths lie below the shortest length and are raised, but no further than the
        // widest table.
        EXPECT_EQ(b.lookupBits, MaxTableBits);
        ExpectEverySymbolDecodes(b, lengths);
        FreeDecodeTable(b.table);
      }
    }
  }
}

Lengths DeepCode() {  // 1, 2, ..., 15, 15: complete
  Lengths l;
  for (uint16_t len = 1; len <= 15; len++) l.push_back(len);
  l.push_back(15);
  return l;
}

TEST(HuffmanTables, LongCodesBuildThreeLevelsAtSixBitsAndTwoAtNine) {
  Lengths lengths = DeepCode();
  std::vector<uint32_t> codes = CanonicalCodes(lengths);
  Built six = Build(lengths, 6, 0);
  ASSERT_EQ(six.result, TableOk);
  ExpectEverySymbolDecodes(six, lengths);
  // Symbol s has length s + 1 up to symbol 14, and symbol 15 has 15 again. At six bits a level, 6
  // bits need one table, 12 need two and 15 need three; a 9-bit first level leaves 6 bits for a
  // second.
  EXPECT_EQ(Lookup(six, codes[5]).levels, 1);
  EXPECT_EQ(Lookup(six, codes[11]).levels, 2);
  EXPECT_EQ(Lookup(six, codes[15]).levels, 3);
  FreeDecodeTable(six.table);

  Built nine = Build(lengths, 9, 0);
  ExpectEverySymbolDecodes(nine, lengths);
  EXPECT_EQ(Lookup(nine, codes[15]).levels, 2);
  FreeDecodeTable(nine.table);
}

// Lengths of a random complete code: repeatedly split a random leaf of a binary tree.
Lengths RandomCompleteCode(std::mt19937& rng, unsigned symbols, int maxLen) {
  // A split replaces one code of length n by two of n + 1, so the sum of 2^-length stays 1 and the
  // code stays complete. symbols must lie between 2 and 2^maxLen: fewer cannot come out, and more
  // would loop forever once no leaf can be split.
  Lengths l = {1, 1};
  while (l.size() < symbols) {
    size_t leaf = rng() % l.size();
    if (l[leaf] >= maxLen) continue;
    l[leaf]++;
    l.push_back(l[leaf]);
  }
  std::shuffle(l.begin(), l.end(), rng);
  return l;
}

// Small lookup widths reach codes that jump past two table levels at once.
TEST(HuffmanTables, RandomCompleteCodesDecodeEverySymbol) {
  // The fixed seed gives the same codes on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; round++) {
    // 2 to 288 symbols, the most that the arrays in Build can name.
    unsigned n = 2 + rng() % 287;
    Lengths lengths = RandomCompleteCode(rng, n, 15);
    for (int wanted : {2, 3, 5, 6, 7, 8, 9, 11}) {
      Built b = Build(lengths, wanted, 0);
      ASSERT_EQ(b.result, TableOk);
      ExpectEverySymbolDecodes(b, lengths);
      FreeDecodeTable(b.table);
    }
  }
}

// A code's tables, sub-tables included, are one allocation; where it fails, the build says so
// and the stream's decoding ends with the same answer, for its caller to report.
TEST(HuffmanTables, AFailedAllocationIsNoMemory) {
  for (const Lengths& lengths : {FixedLiteralLengths(), DeepCode()}) {
    FailAllocationAfter(1);
    Built b = Build(lengths, 7, 257);
    FailAllocationAfter(0);
    EXPECT_EQ(b.result, TableNoMemory);
    EXPECT_EQ(b.table, nullptr);
  }
  Bytes stream = ZlibDeflate(TextSample(5000));
  PrepareDecoder();
  FailAllocationAfter(1);
  InflateRun run = InflateInMemory(stream);
  FailAllocationAfter(0);
  EXPECT_EQ(run.result, InflateNoMemory);
}
}  // namespace
