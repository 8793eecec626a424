// The Zstandard decoder of method 93: what the zstd tool and the maker write, one frame or
// several, skippable frames among them, decodes however the input and output are cut; damaged
// and hostile streams end as damage, and no frame takes more memory than its entry can use.
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel.h"
#include "stream_expectations.h"
#include "support/deflate_streams.h"
#include "support/tools.h"

namespace {
// A frame that readers skip: its magic number, its length, its bytes.
Bytes SkippableFrame(size_t length) {
  Bytes frame{0x5A, 0x2A, 0x4D, 0x18};
  for (int i = 0; i < 4; i++) frame.push_back(static_cast<uint8_t>(length >> (8 * i)));
  frame.resize(frame.size() + length, 0xEE);
  return frame;
}

struct Source {
  std::string what;
  StreamEntry entry;
  Bytes contents;
};

std::vector<Source> ToolStreams(const ScratchFolder& w) {
  Bytes text = TextSample(300000), binary = BinarySample(1500000);
  WriteFile(w.Path("text.txt"), text);
  std::vector<Source> sources;
  auto zstd = [&](const std::string& options, const std::string& redirect) {
    EXPECT_TRUE(RunShell("zstd -q " + options + " -c " + redirect + " > '" + w.Path("out.zst") + "'"));
    return ReadFile(w.Path("out.zst"));
  };
  // A file gives zstd its size; a pipe does not, and the window is then the level's.
  Bytes sized = zstd("-19", "'" + w.Path("text.txt") + "'"), piped = zstd("-19", "< '" + w.Path("text.txt") + "'");
  sources.push_back({"zstd -19 on a file", ZstdEntry(sized, text.size()), text});
  sources.push_back({"zstd -19 on a pipe", ZstdEntry(piped, text.size()), text});
  sources.push_back({"zstd --long=26 on a pipe", ZstdEntry(zstd("--long=26", "< '" + w.Path("text.txt") + "'"), text.size()), text});
  sources.push_back({"two frames", ZstdEntry(Joined(sized, piped), 2 * text.size()), Joined(text, text)});
  sources.push_back({"skippable frames around one", ZstdEntry(Joined(Joined(SkippableFrame(10), sized), SkippableFrame(0)),
                                                               text.size()),
                     text});
  sources.push_back({"an empty frame", ZstdEntry(ZstdFrame({}, 3, 0, true), 0), {}});
  RunShell("mkdir '" + w.Path("in") + "'");
  WriteFile(w.Path("in/binary.bin"), binary);
  for (const char* level : {"-1", "", "-9"}) {
    std::string sfx = w.Path(std::string("sfx") + level);
    EXPECT_TRUE(RunShell(BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") + " --method zstd " + level + " -o '" + sfx +
                         "' '" + w.Path("in") + "' >/dev/null"));
    std::vector<ZipMember> members = ReadZipMembers(ReadFile(sfx));
    EXPECT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].method, 93);
    sources.push_back({std::string("the maker ") + level + ", a frame a piece", ZstdEntry(members[0].data, members[0].size),
                       binary});
  }
  return sources;
}

TEST(ZstdDecoder, StreamsOfTheToolAndTheMakerDecodeInAnyChunks) {
  ScratchFolder w;
  for (const Source& s : ToolStreams(w)) ExpectInEveryChunking(s.what, s.entry, StreamResult::Ended, &s.contents);
}

// A frame that states its size needs no window beyond it; one that does not is given a window
// no larger than the entry.
TEST(ZstdDecoder, TakesMemoryForTheSmallerOfWindowAndEntry) {
  Bytes hello = ToBytesOf("hello"), text = TextSample(4 * MiB);
  const MemoryCase cases[] = {
      {"a 64 MiB window for five bytes", ZstdEntry(ZstdFrame(hello, 3, 26, false), 5), 0, 1 * MiB},
      {"a 64 MiB window for 4 MiB", ZstdEntry(ZstdFrame(text, 3, 26, false), text.size()), 4 * MiB, 5 * MiB},
      {"a 64 MiB window with its size", ZstdEntry(ZstdFrame(text, 3, 26, true), text.size()), 0, 5 * MiB},
      {"a 1 MiB window for 4 MiB", ZstdEntry(ZstdFrame(text, 3, 20, false), text.size()), 1 * MiB, 2 * MiB},
  };
  for (const MemoryCase& c : cases) ExpectMemoryTaken(c);
}

// A frame that needs a dictionary: the frame header's dictionary flag set and an identifier of
// one byte behind the window descriptor.
Bytes WithDictionaryId(Bytes frame) {
  frame[4] |= 1;
  frame.insert(frame.begin() + 6, 7);
  return frame;
}

TEST(ZstdDecoder, DamagedAndHostileStreamsAreDamage) {
  Bytes text = TextSample(100000), frame = ZstdFrame(text, 3, 0, true), piped = ZstdFrame(text, 3, 0, false);
  const AnswerCase cases[] = {
      {"a window above 64 MiB", ZstdEntry(ZstdFrame(text, 1, 27, false), text.size()), StreamResult::Damaged, false},
      {"a window of 1 GiB", ZstdEntry(ZstdFrame(text, 1, 30, false), text.size()), StreamResult::Damaged, false},
      {"a stated size beyond the entry's", ZstdEntry(frame, text.size() - 1), StreamResult::Damaged, false},
      {"a stated size below the entry's", ZstdEntry(frame, text.size() + 1), StreamResult::Damaged, true},
      {"more data than the entry's size", ZstdEntry(piped, text.size() - 1), StreamResult::Damaged, true},
      {"less data than the entry's size", ZstdEntry(piped, text.size() + 1), StreamResult::Damaged, true},
      {"a second frame beyond the entry's size", ZstdEntry(Joined(piped, piped), text.size()), StreamResult::Damaged, true},
      {"cut short", ZstdEntry(WithoutLast(piped, 10), text.size()), StreamResult::Damaged, true},
      {"cut in its header", ZstdEntry(Bytes(frame.begin(), frame.begin() + 4), text.size()), StreamResult::Damaged, false},
      {"bytes behind its frame", ZstdEntry(Joined(frame, ToBytesOf("more")), text.size()), StreamResult::Damaged, true},
      {"zeros behind its frame", ZstdEntry(Joined(frame, Bytes(8)), text.size()), StreamResult::Damaged, true},
      {"a frame that needs a dictionary", ZstdEntry(WithDictionaryId(piped), text.size()), StreamResult::Damaged, false},
      {"noise", ZstdEntry(RandomSample(4096), text.size()), StreamResult::Damaged, false},
      {"noise behind a frame header", ZstdEntry(Joined(Bytes(piped.begin(), piped.begin() + 6), RandomSample(4096)),
                                                text.size()),
       StreamResult::Damaged, true},
      {"only a skippable frame for five bytes", ZstdEntry(SkippableFrame(5), 5), StreamResult::Damaged, true},
      {"no data for an empty entry", ZstdEntry({}, 0), StreamResult::Ended, false},
      {"no data for five bytes", ZstdEntry({}, 5), StreamResult::Damaged, false},
  };
  for (const AnswerCase& c : cases) ExpectInEveryChunking(c.what, c.entry, c.expected, nullptr, c.memoryTaken);
}

TEST(ZstdDecoder, AFailedAllocationIsNoMemory) {
  StreamEntry entry = ZstdEntry(ZstdFrame(TextSample(1000), 3, 0, true), 1000);
  for (unsigned n : {1u, 2u}) {  // the context, then its buffers
    FailAllocationAfter(n);
    Decoding d = Decode(entry, 65536, 65536);
    FailAllocationAfter(0);
    EXPECT_EQ(d.result, StreamResult::NoMemory) << n;
  }
  EXPECT_EQ(Decode(entry, 65536, 65536).result, StreamResult::Ended);
}
}  // namespace
