// The LZMA decoder of method 14: the entries that Python's zipfile, xz, 7-Zip and the maker
// write decode to their files however the input and output are cut; damaged and hostile
// streams end as damage, and no stream takes more memory than its entry can use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/kernel.h"
#include "support/deflate_streams.h"
#include "support/stream_decoding.h"
#include "support/tools.h"

namespace {
// (input chunk, output buffer): byte by byte, odd sizes, the stub's 64 KiB.
const size_t Chunkings[][2] = {{1, 1}, {7, 333}, {65536, 65536}, {1 << 20, 4096}};
constexpr uint64_t MiB = 1 << 20;

struct SampleFile {
  std::string name;
  Bytes contents;
};

std::vector<SampleFile> Samples() {
  return {{"text.txt", TextSample(300000)}, {"binary.bin", BinarySample(200000)}, {"hello.txt", ToBytesOf("hello")},
          {"random.bin", RandomSample(70000)}};
}

std::string Bin(const std::string& program) {
  const char* bin = std::getenv("STOWLY_BIN");
  return std::string(bin ? bin : ".") + "/" + program;
}

struct ToolEntry {
  std::string tool, name;
  StreamEntry entry;
};

// The LZMA members of a ZIP archive, as entries of the sizes and flag the directory states.
void AddMembers(std::vector<ToolEntry>& entries, const std::string& tool, const std::string& zip) {
  for (const ZipMember& m : ReadZipMembers(ReadFile(zip)))
    if (m.method == 14) entries.push_back({tool, m.name, LzmaEntry(m.data, m.size, m.flags & 2)});
}

// Each sample as the tools write it, in a folder of its own.
std::vector<ToolEntry> ToolEntries(const ScratchFolder& w) {
  RunShell("mkdir -p '" + w.Path("in") + "'");
  for (const SampleFile& s : Samples()) WriteFile(w.Path("in/" + s.name), s.contents);
  std::string in = "cd '" + w.Path("in") + "' && ";
  std::vector<ToolEntry> entries;
  EXPECT_TRUE(RunShell(in + "python3 -c \"import sys, zipfile; z = zipfile.ZipFile('../python.zip', 'w', zipfile.ZIP_LZMA); "
                            "[z.write(f) for f in sys.argv[1:]]; z.close()\" *"));
  AddMembers(entries, "Python's zipfile", w.Path("python.zip"));
  EXPECT_TRUE(RunShell(in + "7zz a -tzip -mm=LZMA ../7z.zip . >/dev/null && 7zz a -tzip -mm=LZMA:eos=off ../7z-no-eos.zip . >/dev/null"));
  AddMembers(entries, "7-Zip", w.Path("7z.zip"));
  AddMembers(entries, "7-Zip without end markers", w.Path("7z-no-eos.zip"));
  for (const char* level : {"-1", "", "-9"}) {
    std::string sfx = w.Path(std::string("sfx") + level);
    EXPECT_TRUE(RunShell(Bin("stowly-mksfx") + " --stub " + Bin("stowly-sfx") + " --method lzma " + level + " -o '" + sfx +
                         "' '" + w.Path("in") + "' >/dev/null"));
    AddMembers(entries, std::string("the maker ") + level, sfx);
  }
  // xz's .lzma form: the properties, a size of 8 bytes (unknown on a pipe), then the data.
  for (const SampleFile& s : Samples()) {
    EXPECT_TRUE(RunShell("xz --format=lzma -c < '" + w.Path("in/" + s.name) + "' > '" + w.Path("xz.lzma") + "'"));
    Bytes alone = ReadFile(w.Path("xz.lzma"));
    Bytes stream{5, 2, 5, 0};
    stream.insert(stream.end(), alone.begin(), alone.begin() + 5);
    stream.insert(stream.end(), alone.begin() + 13, alone.end());
    entries.push_back({"xz", s.name, LzmaEntry(stream, s.contents.size())});
  }
  return entries;
}

const Bytes& ContentsOf(const std::string& name) {
  static const std::vector<SampleFile> samples = Samples();
  for (const SampleFile& s : samples)
    if (s.name == name) return s.contents;
  throw std::invalid_argument(name);
}

TEST(LzmaDecoder, EntriesOfOtherToolsAndTheMakerDecodeInAnyChunks) {
  ScratchFolder w;
  std::vector<ToolEntry> entries = ToolEntries(w);
  // Every tool compresses the text and the binary sample (some store what LZMA cannot shrink).
  for (const char* tool : {"Python's zipfile", "7-Zip", "7-Zip without end markers", "the maker -1", "the maker ",
                           "the maker -9", "xz"})
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [&](const ToolEntry& t) { return t.tool == tool && (t.name == "text.txt" || t.name == "binary.bin"); }),
              2)
        << tool;
  for (const ToolEntry& t : entries)
    for (const auto& chunking : Chunkings) {
      SCOPED_TRACE(t.tool + ": " + t.name + " in chunks of " + std::to_string(chunking[0]) + " into " +
                   std::to_string(chunking[1]));
      Decoding d = Decode(t.entry, chunking[0], chunking[1]);
      EXPECT_EQ(d.result, StreamResult::Ended);
      EXPECT_TRUE(d.output == ContentsOf(t.name));
      EXPECT_LE(d.peak, d.reserved);
    }
}

// The dictionary allocated is no larger than the entry: Python's 8 MiB for five bytes takes
// little, and a stream with a small dictionary takes no more for a large entry.
TEST(LzmaDecoder, TakesMemoryForTheSmallerOfDictionaryAndEntry) {
  Bytes hello = ToBytesOf("hello"), text = TextSample(4 * MiB);
  struct Case {
    const char* what;
    StreamEntry entry;
    uint64_t least, most;
  } cases[] = {
      {"8 MiB for five bytes", LzmaEntry(LzmaStream(hello, 6, 8 * MiB), 5), 0, 256 * 1024},
      {"64 MiB for five bytes", LzmaEntry(WithDictionary(LzmaStream(hello, 6, 4096), 64 * MiB), 5), 0, 256 * 1024},
      {"8 MiB for 4 MiB", LzmaEntry(LzmaStream(text, 6, 8 * MiB), text.size()), 4 * MiB, 4 * MiB + 256 * 1024},
      {"1 MiB for 4 MiB", LzmaEntry(LzmaStream(text, 6, 1 * MiB), text.size()), 1 * MiB, 1 * MiB + 256 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoding d = Decode(c.entry, 65536, 65536);
    EXPECT_EQ(d.result, StreamResult::Ended);
    EXPECT_GE(d.peak, c.least);
    EXPECT_LE(d.peak, c.most);
    EXPECT_LE(d.peak, d.reserved);
  }
}

Bytes Cut(Bytes b, size_t drop) {
  b.resize(b.size() - drop);
  return b;
}

Bytes Joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes WithByte(Bytes b, size_t at, uint8_t value) {
  b[at] = value;
  return b;
}

TEST(LzmaDecoder, DamagedAndHostileStreamsAreDamage) {
  ScratchFolder w;
  Bytes text = TextSample(100000), stream = LzmaStream(text, 6, 1 * MiB);
  Bytes header(stream.begin(), stream.begin() + 9);
  RunShell("mkdir '" + w.Path("in") + "'");
  WriteFile(w.Path("in/text.txt"), text);
  ASSERT_TRUE(RunShell("cd '" + w.Path("in") + "' && 7zz a -tzip -mm=LZMA:eos=off ../no-eos.zip . >/dev/null"));
  Bytes withoutMarker = ReadZipMembers(ReadFile(w.Path("no-eos.zip")))[0].data;
  struct Case {
    const char* what;
    StreamEntry entry;
    StreamResult expected;
    bool memoryTaken;
  } cases[] = {
      {"a dictionary above 64 MiB", LzmaEntry(WithDictionary(stream, 64 * MiB + 1), text.size()), StreamResult::Damaged, false},
      {"a dictionary of 4 GiB", LzmaEntry(WithDictionary(stream, 0xFFFFFFFF), text.size()), StreamResult::Damaged, false},
      {"cut short", LzmaEntry(Cut(stream, 10), text.size()), StreamResult::Damaged, true},
      {"cut in its header", LzmaEntry(Cut(header, 3), text.size()), StreamResult::Damaged, false},
      {"bytes behind its end marker", LzmaEntry(Joined(stream, ToBytesOf("more")), text.size()), StreamResult::Damaged, true},
      {"more data than the entry's size", LzmaEntry(stream, text.size() - 1), StreamResult::Damaged, true},
      {"less data than the entry's size", LzmaEntry(stream, text.size() + 1), StreamResult::Damaged, true},
      {"the end marker early, flag bit 1 clear", LzmaEntry(stream, text.size() + 1, false), StreamResult::Damaged, true},
      {"no end marker where flag bit 1 is set", LzmaEntry(withoutMarker, text.size(), true), StreamResult::Damaged, true},
      {"no end marker and flag bit 1 clear", LzmaEntry(withoutMarker, text.size(), false), StreamResult::Ended, true},
      {"bytes behind a stream without end marker, which are not read", LzmaEntry(Joined(withoutMarker, ToBytesOf("more")),
                                                                                 text.size(), false),
       StreamResult::Ended, true},
      {"noise behind a header", LzmaEntry(Joined(header, RandomSample(4096)), text.size()), StreamResult::Damaged, true},
      {"a properties size of 4", LzmaEntry(WithByte(stream, 2, 4), text.size()), StreamResult::Damaged, false},
      {"a properties byte of 225", LzmaEntry(WithByte(stream, 4, 225), text.size()), StreamResult::Damaged, false},
      {"lc 4 with lp 1", LzmaEntry(WithByte(stream, 4, (2 * 5 + 1) * 9 + 4), text.size()), StreamResult::Damaged, true},
      {"no data for an empty entry", LzmaEntry({}, 0), StreamResult::Ended, false},
      {"no data for five bytes", LzmaEntry({}, 5), StreamResult::Damaged, false},
  };
  for (const Case& c : cases)
    for (const auto& chunking : Chunkings) {
      SCOPED_TRACE(std::string(c.what) + " in chunks of " + std::to_string(chunking[0]));
      Decoding d = Decode(c.entry, chunking[0], chunking[1]);
      EXPECT_EQ(d.result, c.expected);
      if (!c.memoryTaken) {
        EXPECT_EQ(d.peak, 0u);
      }
      EXPECT_LE(d.peak, d.reserved);
      if (c.expected == StreamResult::Ended) {
        EXPECT_TRUE(d.output == Bytes(text.begin(), text.begin() + c.entry.uncompressedSize));
      }
    }
}

TEST(LzmaDecoder, AFailedAllocationIsNoMemory) {
  StreamEntry entry = LzmaEntry(LzmaStream(TextSample(1000), 6, 1 * MiB), 1000);
  FailAllocationAfter(1);
  Decoding d = Decode(entry, 65536, 65536);
  FailAllocationAfter(0);
  EXPECT_EQ(d.result, StreamResult::NoMemory);
  EXPECT_EQ(Decode(entry, 65536, 65536).result, StreamResult::Ended);
}
}  // namespace
