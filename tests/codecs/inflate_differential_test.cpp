// The decoder against zlib's own streams and those of other real compressors.
#include <gtest/gtest.h>
#include <zlib.h>

#include "codecs/inflate.h"
#include "support/deflate_streams.h"
#include "support/inflate_runner.h"
#include "support/tools.h"

namespace {
struct Sample {
  const char* kind;
  Bytes data;
};

// The size doubles as the generator's seed, so a given size yields the same three samples on each
// call and a failure can be repeated from its message alone.
std::vector<Sample> Samples(std::initializer_list<size_t> sizes) {
  std::vector<Sample> samples;
  for (size_t size : sizes) {
    samples.push_back({"text", TextSample(size, static_cast<uint32_t>(size))});
    samples.push_back({"binary", BinarySample(size, static_cast<uint32_t>(size))});
    samples.push_back({"random", RandomSample(size, static_cast<uint32_t>(size))});
  }
  return samples;
}

// Decodes the stream both ways. The in-memory run gets room for exactly data.size() bytes, so a
// decoder that needs even one byte more than the data fails here. Comparing through EXPECT_TRUE
// keeps the contents of large samples out of the failure message.
void ExpectDecodes(const Bytes& stream, const Bytes& data, const std::string& what) {
  InflateRun memory = InflateInMemory(stream, data.size());
  EXPECT_EQ(memory.result, InflateOk) << what;
  EXPECT_TRUE(memory.output == data) << what;
  InflateRun file = InflateInChunks(stream);
  EXPECT_EQ(file.result, InflateOk) << what << " (in chunks)";
  EXPECT_TRUE(file.output == data) << what << " (in chunks)";
}

TEST(InflateDifferential, EveryZlibLevelAndStrategy) {
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  // Sizes sit on both sides of the 32768-byte window, at exactly two windows, and at 100000, which
  // is past three (98304).
  for (const Sample& s : Samples({0, 1, 32767, 32768, 32769, 65536, 100000})) {
    // At level 0 zlib writes stored blocks whatever the strategy is.
    for (int level = 0; level <= 9; level++)
      for (int strategy : strategies) {
        ZlibSettings z;
        z.level = level;
        z.strategy = strategy;
        ExpectDecodes(ZlibDeflate(s.data, z), s.data,
                      std::string(s.kind) + " " + std::to_string(s.data.size()) + " level " + std::to_string(level) +
                          " strategy " + std::to_string(strategy));
      }
  }
}

TEST(InflateDifferential, WindowSizesMemoryLevelsAndFlushes) {
  for (const Sample& s : Samples({65535, 200000})) {
    // zlib's window is 2^windowBits bytes, so matches reach back at most 512 bytes at 9 and 32768
    // at 15. Its symbol buffer holds 2^(memLevel + 6) entries: 128 at memLevel 1, which gives many
    // short blocks, and 32768 at 9.
    for (int windowBits = 9; windowBits <= 15; windowBits++)
      for (int memLevel : {1, 9}) {
        ZlibSettings z;
        z.windowBits = windowBits;
        z.memLevel = memLevel;
        z.level = 9;
        ExpectDecodes(ZlibDeflate(s.data, z), s.data, std::string(s.kind) + " wbits " + std::to_string(windowBits));
      }
    // Both flushes put an empty stored block on a byte boundary into the stream. A full flush also
    // drops the history, so later matches don't reach back across it.
    for (int flush : {Z_SYNC_FLUSH, Z_FULL_FLUSH})
      for (size_t every : {1000u, 32768u}) {
        ZlibSettings z;
        z.flush = flush;
        z.flushEvery = every;
        ExpectDecodes(ZlibDeflate(s.data, z), s.data, std::string(s.kind) + " flush " + std::to_string(flush));
      }
  }
}

// Other compressors write their streams into gzip or ZIP files; the test takes the raw data.
struct Compressor {
  const char* tool;
  const char* command;  // %IN and %OUT are replaced
  bool zip;
};

TEST(InflateDifferential, OtherRealCompressors) {
  const Compressor compressors[] = {
      {"pigz", "pigz -11 -c %IN > %OUT", false},
      {"libdeflate-gzip", "libdeflate-gzip -12 -c %IN > %OUT", false},
      {"libdeflate-gzip", "libdeflate-gzip -1 -c %IN > %OUT", false},
      {"7zz", "7zz a -tzip -mm=Deflate -mx=9 %OUT %IN > /dev/null", true},
      {"zip", "zip -q -9 %OUT %IN", true},
  };
  ScratchFolder dir;
  for (const Sample& s : Samples({1, 5000, 70000, 300000})) {
    std::string in = dir.Path("input.bin");
    WriteFile(in, s.data);
    for (const Compressor& c : compressors) {
      // A missing tool fails the test, yet the remaining compressors still run.
      if (!ToolAvailable(c.tool)) {
        ADD_FAILURE() << c.tool << " is not installed (the test command installs it)";
        continue;
      }
      std::string out = dir.Path(c.zip ? "out.zip" : "out.gz");
      std::string command = c.command;
      // The two placeholders are looked up separately because the first replacement moves the
      // second. A command lacking either one would make replace throw std::out_of_range.
      command.replace(command.find("%IN"), 3, in);
      command.replace(command.find("%OUT"), 4, out);
      // Both zip and 7zz update an archive that already exists, so without this zip would start
      // from the one 7zz has just written.
      RunShell("rm -f " + out);
      ASSERT_TRUE(RunShell(command)) << command;
      Bytes file = ReadFile(out);
      std::string what = std::string(c.command) + " on " + s.kind + " " + std::to_string(s.data.size());
      if (!c.zip) {
        ExpectDecodes(RawFromGzip(file), s.data, what);
        continue;
      }
      // The archive is made from one input file, so its first member is the sample; at() throws if
      // there is none.
      ZipMember m = ReadZipMembers(file).at(0);
      // Method 8 is Deflate. A tool may store a sample that does not shrink, such as a single
      // byte, and then the member's data must equal the sample itself.
      if (m.method == 8) ExpectDecodes(m.data, s.data, what);
      else EXPECT_EQ(m.data, s.data) << what << " (stored)";
    }
  }
}
}  // namespace
