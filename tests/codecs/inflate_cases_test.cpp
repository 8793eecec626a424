// Hand-made streams for the decoder's rules: each row names the exact result expected.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include <zlib.h>

#include "codecs/inflate.h"
#include "platform/kernel.h"
#include "support/deflate_streams.h"
#include "support/inflate_runner.h"
#include "support/tools.h"

namespace {
using Lengths = std::vector<uint16_t>;

// Canonical code (most significant bit first) of each symbol.
std::vector<uint32_t> Codes(const Lengths& lengths) {
  unsigned count[17] = {}, next[17] = {};
  for (auto l : lengths) count[l]++;
  count[0] = 0;
  for (int bits = 1, code = 0; bits <= 16; bits++) next[bits] = code = (code + count[bits - 1]) << 1;
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); s++)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return codes;
}

struct Symbol {
  unsigned value, extra, extraBits;
};

// A dynamic block: the code-length code, the sequence of code-length symbols, and the data
// symbols sent with the literal/length and distance codes the sequence describes.
struct DynamicBlock {
  unsigned nl, nd;
  Lengths codeLengthLengths;  // 19, by symbol
  std::vector<Symbol> sequence;
  Lengths literalLengths, distanceLengths;  // to encode the data with
  bool final = true;

  void WriteHeader(BitWriter& w) const {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int nb = 19;
    while (nb > 4 && codeLengthLengths[order[nb - 1]] == 0) nb--;
    w.Bits(final, 1).Bits(2, 2).Bits(nl - 257, 5).Bits(nd - 1, 5).Bits(nb - 4, 4);
    for (int j = 0; j < nb; j++) w.Bits(codeLengthLengths[order[j]], 3);
    std::vector<uint32_t> codes = Codes(codeLengthLengths);
    for (const Symbol& s : sequence) {
      w.Code(codes[s.value], codeLengthLengths[s.value]);
      w.Bits(s.extra, s.extraBits);
    }
  }
  void Literal(BitWriter& w, unsigned symbol) const { w.Code(Codes(literalLengths)[symbol], literalLengths[symbol]); }
  void Distance(BitWriter& w, unsigned code) const { w.Code(Codes(distanceLengths)[code], distanceLengths[code]); }
};

// Lengths for 'A' and end of block at one bit each, given as: 18 (65 zeros), 1, 18 (138),
// 18 (52), 1; then one distance length of 1.
DynamicBlock TwoSymbolBlock() {
  DynamicBlock b;
  b.nl = 257;
  b.nd = 1;
  b.codeLengthLengths = Lengths(19, 0);
  b.codeLengthLengths[18] = 1;
  b.codeLengthLengths[1] = 2;
  b.codeLengthLengths[16] = 2;
  b.sequence = {{18, 65 - 11, 7}, {1, 0, 0}, {18, 138 - 11, 7}, {18, 52 - 11, 7}, {1, 0, 0}, {1, 0, 0}};
  b.literalLengths = Lengths(257, 0);
  b.literalLengths[65] = b.literalLengths[256] = 1;
  b.distanceLengths = {1};
  return b;
}

Bytes Finish(const DynamicBlock& b, const std::vector<unsigned>& data) {
  BitWriter w;
  b.WriteHeader(w);
  for (unsigned s : data) b.Literal(w, s);
  return w.Finish();
}

Bytes FixedBlock(const std::function<void(BitWriter&)>& body) {
  BitWriter w;
  w.Bits(1, 1).Bits(1, 2);
  body(w);
  FixedLiteral(w, 256);
  return w.Finish();
}

void Match(BitWriter& w, unsigned length, unsigned distance) {
  // Length 3..258 and distance 1..32768 through the fixed code and its extra bits.
  static const unsigned lbase[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const unsigned lextra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const unsigned dbase[] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static const unsigned dextra[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  int l = 28;
  while (lbase[l] > length) l--;
  if (length == 258) l = 28;
  FixedLiteral(w, 257 + l);
  w.Bits(length - lbase[l], lextra[l]);
  int d = 29;
  while (dbase[d] > distance) d--;
  FixedDistance(w, d);
  w.Bits(distance - dbase[d], dextra[d]);
}

void Literals(BitWriter& w, const Bytes& bytes) {
  for (uint8_t b : bytes) FixedLiteral(w, b);
}

// What a byte-by-byte window copy makes of a match.
void ReferenceMatch(Bytes& out, unsigned length, unsigned distance) {
  for (unsigned i = 0; i < length; i++) out.push_back(out[out.size() - distance]);
}

struct Case {
  const char* name;
  Bytes stream;
  int result;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"empty final stored block", BitWriter().Bits(1, 1).Bits(0, 2).AlignToByte().Bits(0, 16).Bits(0xFFFF, 16).Finish(), InflateOk});
  cases.push_back({"stored NLEN not the complement", BitWriter().Bits(1, 1).Bits(0, 2).AlignToByte().Bits(5, 16).Bits(0, 16).Finish(), InflateBadData});
  cases.push_back({"block type 3", BitWriter().Bits(1, 1).Bits(3, 2).Bits(0, 13).Finish(), InflateBadCode});
  for (unsigned hlit : {30u, 31u})
    cases.push_back({"HLIT 30/31", BitWriter().Bits(1, 1).Bits(2, 2).Bits(hlit, 5).Bits(0, 5).Bits(0, 4).Bits(0, 16).Finish(), InflateBadData});
  for (unsigned hdist : {30u, 31u})
    cases.push_back({"HDIST 30/31", BitWriter().Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(hdist, 5).Bits(0, 4).Bits(0, 16).Finish(), InflateBadData});

  DynamicBlock b = TwoSymbolBlock();
  cases.push_back({"dynamic block", Finish(b, {65, 65, 256}), InflateOk});

  DynamicBlock first16 = TwoSymbolBlock();  // 16 first: three zeros, then 18 with 62
  first16.sequence[0] = {18, 62 - 11, 7};
  first16.sequence.insert(first16.sequence.begin(), {16, 0, 2});
  cases.push_back({"16 as the first length repeats 0", Finish(first16, {65, 256}), InflateOk});

  DynamicBlock runAcross = TwoSymbolBlock();  // nl 258: 257 = 0 and distance lengths by one run
  runAcross.nl = 258;
  runAcross.nd = 3;
  runAcross.codeLengthLengths = Lengths(19, 0);
  runAcross.codeLengthLengths[18] = 1;
  runAcross.codeLengthLengths[1] = runAcross.codeLengthLengths[17] = 2;
  runAcross.sequence = {{18, 65 - 11, 7}, {1, 0, 0}, {18, 138 - 11, 7}, {18, 52 - 11, 7}, {1, 0, 0}, {17, 0, 3}, {1, 0, 0}};
  runAcross.literalLengths = Lengths(258, 0);
  runAcross.literalLengths[65] = runAcross.literalLengths[256] = 1;
  cases.push_back({"a run that crosses into the distance lengths", Finish(runAcross, {65, 256}), InflateOk});

  DynamicBlock overrun = TwoSymbolBlock();
  overrun.sequence.back() = {18, 0, 7};  // eleven zeros where one length is left
  cases.push_back({"a run of 18 past nl + nd", Finish(overrun, {}), InflateBadData});
  DynamicBlock overrun17 = TwoSymbolBlock();
  overrun17.codeLengthLengths[16] = 0;
  overrun17.codeLengthLengths[17] = 2;
  overrun17.sequence.back() = {17, 0, 3};
  cases.push_back({"a run of 17 past nl + nd", Finish(overrun17, {}), InflateBadData});

  DynamicBlock oversubscribed = TwoSymbolBlock();  // 'A', 'B' and 256 all one bit
  oversubscribed.sequence = {{18, 65 - 11, 7}, {1, 0, 0}, {1, 0, 0}, {18, 138 - 11, 7}, {18, 51 - 11, 7}, {1, 0, 0}, {1, 0, 0}};
  cases.push_back({"over-subscribed literal/length code", Finish(oversubscribed, {}), InflateBadCode});

  DynamicBlock incomplete = TwoSymbolBlock();  // 'A' two bits, 256 one bit
  incomplete.codeLengthLengths[2] = 2;
  incomplete.codeLengthLengths[16] = 0;
  incomplete.sequence[1] = {2, 0, 0};
  cases.push_back({"incomplete literal/length code", Finish(incomplete, {}), InflateBadData});

  DynamicBlock otherDistance = TwoSymbolBlock();  // 257 has a code: a match needs distance 1
  otherDistance.codeLengthLengths[16] = 0;
  otherDistance.codeLengthLengths[2] = 2;
  otherDistance.sequence = {{18, 65 - 11, 7}, {1, 0, 0}, {18, 138 - 11, 7}, {18, 52 - 11, 7}, {2, 0, 0}, {2, 0, 0}, {1, 0, 0}};
  otherDistance.literalLengths = Lengths(258, 0);
  otherDistance.literalLengths[65] = 1;
  otherDistance.literalLengths[256] = otherDistance.literalLengths[257] = 2;
  otherDistance.nl = 258;
  {
    BitWriter w;
    otherDistance.WriteHeader(w);
    otherDistance.Literal(w, 65);
    otherDistance.Literal(w, 257);
    otherDistance.Distance(w, 0);  // the one distance code, pattern 0
    otherDistance.Literal(w, 256);
    cases.push_back({"single one-bit distance code", w.Finish(), InflateOk});
    BitWriter bad;
    otherDistance.WriteHeader(bad);
    otherDistance.Literal(bad, 65);
    otherDistance.Literal(bad, 257);
    bad.Bits(1, 1);  // the free one-bit pattern
    otherDistance.Literal(bad, 256);
    cases.push_back({"the free pattern of a one-bit distance code", bad.Finish(), InflateBadData});
  }

  DynamicBlock noDistances = otherDistance;  // a match in a block without distance codes
  noDistances.sequence.back() = {0, 0, 0};
  noDistances.codeLengthLengths[0] = 2;
  noDistances.codeLengthLengths[18] = 2;
  noDistances.codeLengthLengths[1] = 2;
  noDistances.codeLengthLengths[2] = 2;
  {
    BitWriter w;
    noDistances.WriteHeader(w);
    noDistances.Literal(w, 65);
    noDistances.Literal(w, 257);
    w.Bits(0, 8);
    cases.push_back({"a length where the distance code is empty", w.Finish(), InflateBadData});
  }

  for (unsigned symbol : {286u, 287u})
    cases.push_back({"fixed symbols 286/287", FixedBlock([&](BitWriter& w) { FixedLiteral(w, 65); FixedLiteral(w, symbol); }), InflateBadData});
  for (unsigned code : {30u, 31u})
    cases.push_back({"fixed distances 30/31", FixedBlock([&](BitWriter& w) { FixedLiteral(w, 65); FixedLiteral(w, 257); FixedDistance(w, code); }), InflateBadData});
  return cases;
}

TEST(InflateCases, ResultCodes) {
  for (const Case& c : Cases()) {
    EXPECT_EQ(InflateInMemory(c.stream).result, c.result) << c.name;
    EXPECT_EQ(InflateInChunks(c.stream).result, c.result) << c.name << " (in chunks)";
  }
}

TEST(InflateCases, DynamicBlocksDecodeTheirSymbols) {
  EXPECT_EQ(InflateInMemory(Finish(TwoSymbolBlock(), {65, 65, 65, 256})).output, ToBytesOf("AAA"));
}

TEST(InflateCases, WindowCopies) {
  Bytes prefix = RandomSample(32768 + 100, 11);
  struct Copy {
    const char* name;
    size_t before;  // bytes of prefix written first
    unsigned length, distance;
  } copies[] = {
      {"source wraps past the window end", 32768 + 100, 20, 108},
      {"distance 32768", 32768 + 50, 40, 32768},
      {"distance 1, length 258", 1, 258, 1},
      {"overlapping short distance", 5, 200, 3},
      {"match ending on the window end", 32768 - 10, 10, 400},
      {"length 8 at distance 8", 100, 8, 8},
      {"length 15 at distance 9", 100, 15, 9},
      {"length 13 at distance 13", 100, 13, 13},
      {"source eight ahead in the window, length 20", 32768 + 50, 20, 32760},
      {"source three ahead in the window, length 258", 32768 + 100, 258, 32765},
  };
  for (const Copy& c : copies) {
    Bytes head(prefix.begin(), prefix.begin() + c.before);
    Bytes stream = FixedBlock([&](BitWriter& w) {
      Literals(w, head);
      Match(w, c.length, c.distance);
      FixedLiteral(w, 'z');
    });
    Bytes expected = head;
    ReferenceMatch(expected, c.length, c.distance);
    expected.push_back('z');
    EXPECT_EQ(InflateInMemory(stream).output, expected) << c.name;
    EXPECT_EQ(InflateInChunks(stream).output, expected) << c.name << " (in chunks)";
  }
}

// Nothing of a stream stands before its start: a distance that reaches there is damage, however
// the stream is decoded and whatever stream came before (zlib calls it "too far back"); one that
// reaches back exactly to the start is a match.
TEST(InflateCases, ADistanceBeforeTheStreamsStartIsDamage) {
  struct Reach {
    const char* name;
    std::string head;  // literals of the stream before the match
    unsigned length, distance;
    int result;
  } reaches[] = {
      {"all before the start", "", 5, 7, InflateBadData},
      {"on into the stream's own bytes", "abc", 12, 7, InflateBadData},
      {"a whole window back, the longest match", "", 258, 32768, InflateBadData},
      {"back to the first byte", "abcdefg", 12, 7, InflateOk},
  };
  for (const Reach& r : reaches) {
    Bytes head = ToBytesOf(r.head);
    Bytes stream = FixedBlock([&](BitWriter& w) {
      Literals(w, head);
      Match(w, r.length, r.distance);
    });
    for (bool inChunks : {false, true}) {
      InflateInMemory(ZlibDeflate(RandomSample(70000, 5)));  // a window full of another stream's bytes
      InflateRun run = inChunks ? InflateInChunks(stream) : InflateInMemory(stream);
      EXPECT_EQ(run.result, r.result) << r.name << (inChunks ? " (in chunks)" : "");
      if (r.result != InflateOk) continue;
      Bytes expected = head;
      ReferenceMatch(expected, r.length, r.distance);
      EXPECT_EQ(run.output, expected) << r.name;
    }
  }
}

TEST(InflateCases, OutputOfExactlyOneWindow) {
  Bytes data = TextSample(32768);
  Bytes stream = ZlibDeflate(data);
  InflateRun fits = InflateInMemory(stream, 32768);
  EXPECT_EQ(fits.result, InflateOk);
  EXPECT_EQ(fits.output, data);
  EXPECT_EQ(InflateInChunks(stream).output, data);
}

// zlib's blocks for `data`, not final, then a final block of type 3.
Bytes FollowedByBlockType3(const Bytes& data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes stream(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = stream.data();
  z.avail_out = static_cast<uInt>(stream.size());
  deflate(&z, Z_SYNC_FLUSH);
  stream.resize(stream.size() - z.avail_out);
  deflateEnd(&z);
  stream.push_back(0x07);
  return stream;
}

// A stream too large for its block fails where a ring of two windows would fail to pass its
// output on: at the end of the first window that ends past the block, or at the stream's end.
// An error met before that keeps its own code.
TEST(InflateCases, MemoryModeStopsAtTheBlockEnd) {
  Bytes data = TextSample(3000);
  Bytes stream = ZlibDeflate(data);
  EXPECT_EQ(InflateInMemory(stream, 2999).result, InflateBadData);
  EXPECT_EQ(InflateInMemory(stream, 3000).result, InflateOk);
  EXPECT_EQ(InflateInMemory(stream, 0).result, InflateBadData);

  struct Bound {
    size_t output, room;
    int result;
  } bounds[] = {
      {200, 100, InflateBadCode},     {200, 0, InflateBadCode},        {40000, 33000, InflateBadCode},
      {40000, 32767, InflateBadData}, {40000, 40000, InflateBadCode}, {70000, 65535, InflateBadData},
      {70000, 65536, InflateBadCode},
  };
  for (const Bound& b : bounds)
    for (int level : {0, 6}) {
      Bytes text = TextSample(b.output);
      EXPECT_EQ(InflateInMemory(FollowedByBlockType3(text, level), b.room).result, b.result)
          << b.output << " bytes into " << b.room << ", level " << level;
    }
}

TEST(InflateCases, StreamsCutShortEndWithBadData) {
  for (const Bytes& data : {TextSample(5000), RandomSample(3000)}) {
    for (int level : {0, 1, 9}) {
      ZlibSettings settings;
      settings.level = level;
      Bytes stream = ZlibDeflate(data, settings);
      for (size_t cut = 0; cut < stream.size(); cut += 1 + stream.size() / 23) {
        Bytes shortened(stream.begin(), stream.begin() + cut);
        EXPECT_EQ(InflateInMemory(shortened).result, InflateBadData) << "level " << level << " cut at " << cut;
        EXPECT_EQ(InflateInChunks(shortened).result, InflateBadData) << "level " << level << " cut at " << cut;
      }
    }
  }
}

TEST(InflateCases, GarbageNeverCrashesOrOverruns) {
  std::mt19937 rng(99);
  for (int round = 0; round < 3000; round++) {
    Bytes stream = RandomSample(1 + rng() % 300, rng());
    InflateRun run = InflateInMemory(stream, 4096);
    EXPECT_LE(run.output.size(), 4096u);
  }
}
}  // namespace

// Streams that fuzzing found to fault, kept with the result each must give.
TEST(InflateCases, StreamsFoundByFuzzing) {
  struct Found {
    const char* why;
    const char* hex;
    int result;
  } found[] = {
      {"a literal code whose shortest length (14) is above the widest table",
       "05c1c1090001000002000c02b12955000000251e16090001000002000c02b15500ac3a8c6ec101", InflateBadData},
      {"a literal code of eight 13-bit codes", "05c18100000000080056ff1300080000080008000008", InflateBadData},
      {"a literal code of 36 codes, all of 14 bits", "05c181000000000002049041ff130000000016000064", InflateBadData},
      {"a distance code of one 13-bit code", "7d7d757d7dffedffffff2a5724cfcfcfcfcf3200007dfed0", InflateBadData},
  };
  for (const Found& f : found) {
    EXPECT_EQ(InflateInMemory(FromHex(f.hex)).result, f.result) << f.why;
    EXPECT_EQ(InflateInChunks(FromHex(f.hex)).result, f.result) << f.why << " (in chunks)";
  }
}

// A failed allocation of any table of a block, with the block's other tables already built,
// ends the stream through the abort point; the sanitized build's leak check sees that every
// table built so far was released.
TEST(InflateCases, AnAbortInsideABlockReleasesItsTables) {
  ZlibSettings fixed;
  fixed.strategy = Z_FIXED;
  for (const Bytes& stream : {ZlibDeflate(TextSample(5000)), ZlibDeflate(TextSample(500), fixed)}) {
    PrepareDecoder();
    for (unsigned failAt = 1; failAt < 400; failAt++) {
      FailAllocationAfter(failAt);
      int code = Catch([&] { InflateInMemory(stream, 65536); });
      FailAllocationAfter(0);
      if (code == 0) break;  // the whole stream decoded with fewer allocations
      EXPECT_EQ(code, 2) << "allocation " << failAt;
    }
  }
}

namespace {
// A piece deflated on its own by zlib, as the maker's pieces are: ended by an empty stored block
// and no final block where it is not the last; `dictionary`, where given, is what it may refer
// back to.
Bytes Piece(const Bytes& data, bool last, const Bytes& dictionary = {}) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  if (!dictionary.empty()) deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size()));
  Bytes out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes Joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
}  // namespace

// The parts of a split stream decode on their own where each is what its kind says: one before
// the last ends with a stored block at the end of its input and has no final block, the last
// ends with its final block and nothing behind it, and no distance reaches before a part's
// start (which a whole stream may, into the window it began with). Everything else is damage,
// so that a part decoded on its own gives what the stream read from its start gives there.
TEST(InflateCases, PartsOfAStreamEndAsTheirKindSays) {
  Bytes text = TextSample(100000, 4), tail = TextSample(5000, 6);
  Bytes first = Piece(text, false), last = Piece(tail, true), referring = Piece(tail, true, text);
  BitWriter fixedEnd;  // a block that is not final and ends on a byte, but is no stored block
  fixedEnd.Bits(0, 1).Bits(1, 2);
  for (int i = 0; i < 6; i++) FixedLiteral(fixedEnd, 0xC8);
  FixedLiteral(fixedEnd, 256);
  Bytes fixedPiece = fixedEnd.Finish();
  auto reach = [](unsigned distance) {
    return FixedBlock([&](BitWriter& w) {
      Literals(w, ToBytesOf("abc"));
      Match(w, 5, distance);
    });
  };
  struct PartCase {
    const char* name;
    Bytes stream;
    InflateEnding ending;
    int result;
    Bytes output;
  } cases[] = {
      {"a part before the last", first, InflateEnding::PartBeforeLast, InflateOk, text},
      {"the last part", last, InflateEnding::LastPart, InflateOk, tail},
      {"two pieces as one part before the last", Joined(first, first), InflateEnding::PartBeforeLast, InflateOk, Joined(text, text)},
      {"a part before the last as the last", first, InflateEnding::LastPart, InflateBadData, {}},
      {"the last part as one before it", last, InflateEnding::PartBeforeLast, InflateBadData, {}},
      {"a byte behind the last part's final block", Joined(last, {0}), InflateEnding::LastPart, InflateBadData, {}},
      {"a part that reaches into the piece before", referring, InflateEnding::LastPart, InflateBadData, {}},
      {"a part before the last without its stored block", fixedPiece, InflateEnding::PartBeforeLast, InflateBadData, {}},
      {"a match that reaches back to the part's start", reach(3), InflateEnding::LastPart, InflateOk, ToBytesOf("abcabcab")},
      {"a match that reaches one byte before it", reach(4), InflateEnding::LastPart, InflateBadData, {}},
  };
  for (const PartCase& c : cases) {
    InflateRun run = InflatePartInChunks(c.stream, c.ending);
    EXPECT_EQ(run.result, c.result) << c.name;
    if (c.result == InflateOk) {
      EXPECT_EQ(run.output, c.output) << c.name;
    }
  }
  // Read from its start, the stream passes through its parts unchanged, and the referring piece
  // finds what it refers to.
  EXPECT_EQ(InflateInChunks(Joined(Joined(first, first), last)).output, Joined(Joined(text, text), tail));
  EXPECT_EQ(InflateInChunks(Joined(first, referring)).output, Joined(text, tail));
}
