// The LZMA decoder of method 14: the entries that Python's zipfile, xz, 7-Zip and the maker
// write decode to their files however the input and output are cut; damaged and hostile
// streams end as damage, and no stream takes more memory than its entry can use.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/kernel.h"
#include "stream_expectations.h"
#include "support/deflate_streams.h"
#include "support/tools.h"

namespace {

struct SampleFile {
  std::string name;
  Bytes contents;
};

// Contents must come out the same on each call: ToolEntries writes one set to disk, and ContentsOf
// compares with another.
std::vector<SampleFile> Samples() {
  return {{"text.txt", TextSample(300000)}, {"binary.bin", BinarySample(200000)}, {"hello.txt", ToBytesOf("hello")},
          {"random.bin", RandomSample(70000)}};
}

struct ToolEntry {
  std::string tool, name;
  StreamEntry entry;
};

// The LZMA members of a ZIP archive, as entries of the sizes and flag the directory states.
void AddMembers(std::vector<ToolEntry>& entries, const std::string& tool, const std::string& zip) {
  // Members of other methods are skipped, so a tool that stores the random sample adds fewer
  // entries. Bit 1 of the flags (value 2) says that the LZMA data ends with an end marker.
  for (const ZipMember& m : ReadZipMembers(ReadFile(zip)))
    if (m.method == 14) entries.push_back({tool, m.name, LzmaEntry(m.data, m.size, m.flags & 2)});
}

// Each sample as the tools write it, in a folder of its own.
std::vector<ToolEntry> ToolEntries(const ScratchFolder& w) {
  RunShell("mkdir -p '" + w.Path("in") + "'");
  for (const SampleFile& s : Samples()) WriteFile(w.Path("in/" + s.name), s.contents);
  // Python and 7-Zip run inside the folder, so members get bare names such as text.txt, which
  // ContentsOf looks up. The archives go one level up, where neither the * nor the . picks them up
  // as input.
  std::string in = "cd '" + w.Path("in") + "' && ";
  std::vector<ToolEntry> entries;
  EXPECT_TRUE(RunShell(in + "python3 -c \"import sys, zipfile; z = zipfile.ZipFile('../python.zip', 'w', zipfile.ZIP_LZMA); "
                            "[z.write(f) for f in sys.argv[1:]]; z.close()\" *"));
  AddMembers(entries, "Python's zipfile", w.Path("python.zip"));
  // The second archive is written with eos=off, so only the size in the directory tells where its
  // streams end.
  EXPECT_TRUE(RunShell(in + "7zz a -tzip -mm=LZMA ../7z.zip . >/dev/null && 7zz a -tzip -mm=LZMA:eos=off ../7z-no-eos.zip . >/dev/null"));
  AddMembers(entries, "7-Zip", w.Path("7z.zip"));
  AddMembers(entries, "7-Zip without end markers", w.Path("7z-no-eos.zip"));
  // The empty string runs the maker at its default level. It leaves the tool name "the maker "
  // with a trailing space, which the test's list of tools has to match.
  for (const char* level : {"-1", "", "-9"}) {
    std::string sfx = w.Path(std::string("sfx") + level);
    EXPECT_TRUE(RunShell(BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") + " --method lzma " + level + " -o '" + sfx +
                         "' '" + w.Path("in") + "' >/dev/null"));
    AddMembers(entries, std::string("the maker ") + level, sfx);
  }
  // xz's .lzma form: the properties, a size of 8 bytes (unknown on a pipe), then the data.
  for (const SampleFile& s : Samples()) {
    EXPECT_TRUE(RunShell("xz --format=lzma -c < '" + w.Path("in/" + s.name) + "' > '" + w.Path("xz.lzma") + "'"));
    Bytes alone = ReadFile(w.Path("xz.lzma"));
    // ZIP's form starts with two version bytes and the properties size as a little-endian 16-bit
    // number, here 5. The five property bytes follow: one for lc, lp and pb, four for the
    // dictionary size.
    Bytes stream{5, 2, 5, 0};
    stream.insert(stream.end(), alone.begin(), alone.begin() + 5);
    // The .lzma header is 5 + 8 = 13 bytes. Its size field is left out, as ZIP has no place for it
    // in the data; the entry carries the size instead.
    stream.insert(stream.end(), alone.begin() + 13, alone.end());
    entries.push_back({"xz", s.name, LzmaEntry(stream, s.contents.size())});
  }
  return entries;
}

const Bytes& ContentsOf(const std::string& name) {
  // Built once and kept for the whole run, so the returned reference, whose address the test
  // passes on, stays valid. An unknown name throws, which fails the test.
  static const std::vector<SampleFile> samples = Samples();
  for (const SampleFile& s : samples)
    if (s.name == name) return s.contents;
  throw std::invalid_argument(name);
}

// The count for each tool must be exactly two before anything is decoded. Without it, a tool that
// wrote no LZMA members would leave the later loop with nothing to check, and the test would pass.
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
    ExpectInEveryChunking(t.tool + ": " + t.name, t.entry, StreamResult::Ended, &ContentsOf(t.name));
}

// The dictionary allocated is no larger than the entry: Python's 8 MiB for five bytes takes
// little, and a stream with a small dictionary takes no more for a large entry.
TEST(LzmaDecoder, TakesMemoryForTheSmallerOfDictionaryAndEntry) {
  Bytes hello = ToBytesOf("hello"), text = TextSample(4 * MiB);
  // The two numbers of a row bound the memory taken. For an 8 MiB dictionary and a 4 MiB entry the
  // smaller is 4 MiB, so between 4 MiB and 4 MiB + 256 KiB is expected. The 64 MiB row only
  // rewrites the dictionary size in the header of a stream made with 4096; that is the largest
  // size accepted, as the damage test refuses 64 MiB + 1.
  const MemoryCase cases[] = {
      {"8 MiB for five bytes", LzmaEntry(LzmaStream(hello, 6, 8 * MiB), 5), 0, 256 * 1024},
      {"64 MiB for five bytes", LzmaEntry(WithDictionary(LzmaStream(hello, 6, 4096), 64 * MiB), 5), 0, 256 * 1024},
      {"8 MiB for 4 MiB", LzmaEntry(LzmaStream(text, 6, 8 * MiB), text.size()), 4 * MiB, 4 * MiB + 256 * 1024},
      {"1 MiB for 4 MiB", LzmaEntry(LzmaStream(text, 6, 1 * MiB), text.size()), 1 * MiB, 1 * MiB + 256 * 1024},
  };
  for (const MemoryCase& c : cases) ExpectMemoryTaken(c);
}

// Takes its bytes by value, so the caller's stream stays intact for the next case. The index is
// not checked and must lie inside the bytes.
Bytes WithByte(Bytes b, size_t at, uint8_t value) {
  b[at] = value;
  return b;
}

TEST(LzmaDecoder, DamagedAndHostileStreamsAreDamage) {
  ScratchFolder w;
  Bytes text = TextSample(100000), stream = LzmaStream(text, 6, 1 * MiB);
  // Nine bytes: four of version and properties size, then the five properties. Compressed data
  // starts right behind them.
  Bytes header(stream.begin(), stream.begin() + 9);
  RunShell("mkdir '" + w.Path("in") + "'");
  WriteFile(w.Path("in/text.txt"), text);
  ASSERT_TRUE(RunShell("cd '" + w.Path("in") + "' && 7zz a -tzip -mm=LZMA:eos=off ../no-eos.zip . >/dev/null"));
  // Index 0 needs an archive with a member in it, which is why the command above is asserted and
  // not merely expected.
  Bytes withoutMarker = ReadZipMembers(ReadFile(w.Path("no-eos.zip")))[0].data;
  // The last field tells whether memory is taken: it is false where the header alone settles the
  // answer or there is no data. The properties byte is (pb * 5 + lp) * 9 + lc, at most (4 * 5 + 4)
  // * 9 + 8 = 224, so 225 is the first value out of range. The lc 4 with lp 1 row gives (2 * 5 +
  // 1) * 9 + 4 = 103, which is in range, and so the decoder gets as far as taking memory.
  const AnswerCase cases[] = {
      {"a dictionary above 64 MiB", LzmaEntry(WithDictionary(stream, 64 * MiB + 1), text.size()), StreamResult::Damaged, false},
      {"a dictionary of 4 GiB", LzmaEntry(WithDictionary(stream, 0xFFFFFFFF), text.size()), StreamResult::Damaged, false},
      {"cut short", LzmaEntry(WithoutLast(stream, 10), text.size()), StreamResult::Damaged, true},
      {"cut in its header", LzmaEntry(WithoutLast(header, 3), text.size()), StreamResult::Damaged, false},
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
  for (const AnswerCase& c : cases) {
    // Capped at the text's length: the rows that state text.size() + 1 get all 100000 bytes and
    // not an iterator past the end, and an empty entry gets none.
    Bytes contents(text.begin(), text.begin() + std::min<uint64_t>(c.entry.uncompressedSize, text.size()));
    ExpectInEveryChunking(c.what, c.entry, c.expected, &contents, c.memoryTaken);
  }
}

TEST(LzmaDecoder, AFailedAllocationIsNoMemory) {
  // The entry is made before the failure is armed, so that only the decode runs under it.
  StreamEntry entry = LzmaEntry(LzmaStream(TextSample(1000), 6, 1 * MiB), 1000);
  FailAllocationAfter(1);
  Decoding d = Decode(entry, 65536, 65536);
  // Zero disarms the failure. The same entry then has to decode to its end, which shows that
  // NoMemory came from the allocation and not from the stream.
  FailAllocationAfter(0);
  EXPECT_EQ(d.result, StreamResult::NoMemory);
  EXPECT_EQ(Decode(entry, 65536, 65536).result, StreamResult::Ended);
}
}  // namespace
