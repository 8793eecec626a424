// The maker's methods and levels: what it packs with deflate, LZMA or Zstandard at any level,
// the self-extractor itself (on one thread and on eight), 7-Zip and bsdtar extract byte for byte
// (and Python's zipfile where it reads the method); the archive does not depend on the number
// of threads; the LZMA and Zstandard entries of other tools' archives are kept as they are.
#include <gtest/gtest.h>

#include <map>

#include "support/deflate_streams.h"
#include "support/self_extractor_run.h"

namespace {
using Contents = std::map<std::string, Bytes>;

class MakerMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolAvailable("7zz") || !ToolAvailable("bsdtar") || !ToolAvailable("zstd"))
      GTEST_SKIP() << "7zz, bsdtar or zstd is not installed (the test command installs them)";
    Bytes mixed = TextSample(900000), binary = BinarySample(500000);
    mixed.insert(mixed.end(), binary.begin(), binary.end());
    w.Put("tree/readme.txt", TextSample(200000));
    w.Put("tree/data/mixed.bin", mixed);                 // three chunks
    w.Put("tree/data/random.bin", RandomSample(70000));  // stored: nothing saves room
    w.Put("tree/data/empty", {});
    w.Put("tree/Grüße.txt", ToBytesOf("Umlaute\n"));
    w.Shell("mkdir tree/nothing && find tree -exec touch -d '2001-02-03 04:05:06' {} +");
  }
  ProgramResult Make(const std::string& input, const std::string& options, const std::string& output,
                     const std::string& environment = "") {
    return RunCapturing(environment + BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") + " " + options +
                        " -o '" + w.Path(output) + "' '" + w.Path(input) + "'");
  }
  Contents FilesIn(const std::string& folder) {
    Contents contents;
    for (const auto& f : w.Files(folder)) contents[f.first] = f.second.contents;
    return contents;
  }
  // The self-extractor on one thread and on eight, 7-Zip, bsdtar and, where it reads every
  // method in the archive, Python's zipfile: the command, and the folder it extracts into.
  void ExpectOtherToolsExtract(const std::string& sfx, const Contents& expected, bool python) {
    std::vector<std::pair<std::string, std::string>> tools = {
        {"STOWLY_DISPLAY=headless STOWLY_THREADS=1 ./'" + sfx + "' --quiet --target " + sfx + "-one", sfx + "-one"},
        {"STOWLY_DISPLAY=headless STOWLY_THREADS=8 ./'" + sfx + "' --quiet --target " + sfx + "-eight", sfx + "-eight"},
        {"7zz x -y -o" + sfx + "-7z '" + sfx + "'", sfx + "-7z"},
        {"mkdir " + sfx + "-bsdtar && bsdtar -xf '" + sfx + "' -C " + sfx + "-bsdtar", sfx + "-bsdtar"}};
    if (python)
      tools.push_back({"python3 -c \"import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\" '" + sfx +
                           "' " + sfx + "-python",
                       sfx + "-python"});
    for (const auto& tool : tools) {
      SCOPED_TRACE(tool.first);
      w.Shell(tool.first + " > /dev/null");
      EXPECT_EQ(FilesIn(tool.second), expected);
    }
  }
  SfxWorkspace w;
};

struct MethodCase {
  std::string options;
  uint16_t compressed;  // the method of the files that shrink
};

TEST_F(MakerMethods, EveryMethodAndLevelIsExtractedByOtherTools) {
  const MethodCase cases[] = {
      {"", 8},          {"--method deflate -1", 8}, {"--method deflate -9", 8}, {"--method deflate -0", 0},
      {"--method lzma", 14}, {"--method lzma -1", 14},    {"--method lzma --level 9", 14}, {"--method lzma -0", 0},
      {"--method zstd", 93}, {"--method zstd -1", 93},    {"--method zstd -9", 93},        {"--method zstd --level=0", 0},
  };
  Contents original = FilesIn("tree");
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const MethodCase& c = cases[i];
    SCOPED_TRACE(c.options);
    std::string sfx = "sfx" + std::to_string(i);
    ProgramResult made = Make("tree", c.options, sfx);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.err, "");
    for (const ZipMember& m : ReadZipMembers(ReadFile(w.Path(sfx)))) {
      bool shrinks = m.name == "readme.txt" || m.name == "data/mixed.bin";
      EXPECT_EQ(m.method, shrinks ? c.compressed : 0) << m.name;
      // LZMA streams end with their end marker, as flag bit 1 says.
      EXPECT_EQ(m.flags & 2, m.method == 14 ? 2 : 0) << m.name;
    }
    ExpectOtherToolsExtract(sfx, original, c.compressed != 93);
  }
  // Levels choose between speed and size; none keeps deflate's of before.
  auto size = [&](size_t i) { return ReadFile(w.Path("sfx" + std::to_string(i))).size(); };
  EXPECT_LT(size(2), size(0));
  EXPECT_LT(size(0), size(1));
  EXPECT_LT(size(6), size(1));
  EXPECT_LT(size(10), size(9));
  ASSERT_EQ(Make("tree", "--method deflate", "sfx-deflate").exitCode, 0);
  EXPECT_TRUE(ReadFile(w.Path("sfx-deflate")) == ReadFile(w.Path("sfx0")));
}

TEST_F(MakerMethods, TheSameArchiveWithOneThreadAndMany) {
  for (const std::string method : {"lzma", "zstd"}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(Make("tree", "--method " + method, "one-" + method, "STOWLY_THREADS=1 ").exitCode, 0);
    ASSERT_EQ(Make("tree", "--method " + method, "many-" + method, "STOWLY_THREADS=8 ").exitCode, 0);
    EXPECT_TRUE(ReadFile(w.Path("one-" + method)) == ReadFile(w.Path("many-" + method)));
  }
}

// A ZIP of one file whose data are a Zstandard stream made by the zstd tool on a pipe (no size
// in its frames), written by Python as stored and then marked as method 93.
void PutZstdZip(SfxWorkspace& w, const std::string& zip, const std::string& file) {
  w.Shell("zstd -q -19 -c < '" + file + "' > '" + zip + ".zst'");
  w.Shell("python3 -c \"import sys, zipfile, zlib, struct\n"
          "name, plain, packed = sys.argv[2], open(sys.argv[3], 'rb').read(), open(sys.argv[4], 'rb').read()\n"
          "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr(name, packed)\n"
          "b = bytearray(open(sys.argv[1], 'rb').read())\n"
          "for at, skip in ((0, 8), (b.find(b'PK\\\\1\\\\2'), 10)):\n"
          "    struct.pack_into('<H', b, at + skip, 93)\n"
          "    struct.pack_into('<I', b, at + skip + 6, zlib.crc32(plain))\n"
          "    struct.pack_into('<I', b, at + skip + 14, len(plain))\n"
          "open(sys.argv[1], 'wb').write(b)\" '" + zip + "' readme.txt '" + file + "' '" + zip + ".zst'");
}

// Their data behind each local header byte for byte, and their flags (7-Zip's end markers or
// none), as other tools wrote them; 7-Zip and bsdtar extract what they held.
TEST_F(MakerMethods, LzmaAndZstandardEntriesOfOtherToolsAreKept) {
  w.Shell("cd tree && 7zz a -tzip -mm=LZMA ../7z-lzma.zip . > /dev/null && 7zz a -tzip -mm=LZMA:eos=off ../7z-no-eos.zip . "
          "> /dev/null && python3 -c \"import zipfile, os; z = zipfile.ZipFile('../python-lzma.zip', 'w', zipfile.ZIP_LZMA)\n"
          "for top, folders, files in os.walk('.'):\n"
          "    for f in files: z.write(os.path.join(top, f))\n"
          "z.close()\"");
  // A link whose target is LZMA data, which the maker reads to put it in the Unix block.
  w.Shell("python3 -c \"import zipfile; z = zipfile.ZipFile('link-lzma.zip', 'w', zipfile.ZIP_LZMA)\n"
          "i = zipfile.ZipInfo('link'); i.external_attr = 0o120777 << 16; i.create_system = 3\n"
          "z.writestr(i, 'readme.txt'); z.writestr('readme.txt', 'through the link'); z.close()\"");
  PutZstdZip(w, "zstd.zip", w.Path("tree/readme.txt"));
  Contents original = FilesIn("tree");
  const std::pair<std::string, Contents> inputs[] = {
      {"7z-lzma.zip", original},
      {"7z-no-eos.zip", original},
      {"python-lzma.zip", original},
      {"zstd.zip", Contents{{"readme.txt", TextSample(200000)}}},
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.first);
    std::string sfx = "sfx-" + input.first;
    ProgramResult made = Make(input.first, "", sfx);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::vector<ZipMember> before = ReadZipMembers(ReadFile(w.Path(input.first))), after = ReadZipMembers(ReadFile(w.Path(sfx)));
    ASSERT_EQ(before.size(), after.size());
    size_t compressed = 0;
    for (size_t i = 0; i < before.size(); i++) {
      EXPECT_EQ(before[i].data, after[i].data) << before[i].name;
      EXPECT_EQ(before[i].method, after[i].method) << before[i].name;
      EXPECT_EQ(before[i].flags & 2, after[i].flags & 2) << before[i].name;
      compressed += before[i].method == 14 || before[i].method == 93;
    }
    EXPECT_GT(compressed, 0u);
    ExpectOtherToolsExtract(sfx, input.second, false);
  }
  ProgramResult link = Make("link-lzma.zip", "--method zstd -9", "sfx-link");
  ASSERT_EQ(link.exitCode, 0) << link.err;
  EXPECT_NE(link.err.find("warning: --method and the level are for a folder's files"), std::string::npos) << link.err;
  EXPECT_EQ(RunCapturing("zipinfo '" + w.Path("sfx-link") + "' link").out.rfind("lrwxrwxrwx", 0), 0u);
  for (const ZipMember& m : ReadZipMembers(ReadFile(w.Path("sfx-link"))))
    if (m.name == "link") {
      std::string local(m.localExtra.begin(), m.localExtra.end());
      EXPECT_NE(local.find("readme.txt"), std::string::npos) << "the target in the Unix block";
    }
}
}  // namespace
