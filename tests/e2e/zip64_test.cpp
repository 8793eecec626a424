// Beyond 4 GiB: the maker writes ZIP64 fields exactly where a size or offset does not fit, from a
// folder and from a ZIP, and the 64-bit parameters where the stub carries their record; other
// ZIP tools list and extract what it wrote. The large inputs are sparse files (their zeros are
// holes, which the maker does not read and leaves as holes), so that no test moves gigabytes.
// Where the stub carries the record, and so reads ZIP64, it lists and tests what the maker wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "support/self_extractor_run.h"

namespace {
const std::string ExtensionMarker("QDX\x01x64\x02", 8);

class Beyond4GiB : public ::testing::Test {
 protected:
  // A stub that carries the extension record (as one that reads ZIP64 does in its data), and one
  // without it.
  void SetUp() override {
    Bytes stub = ReadFile(BinaryPath("stowly-sfx")), narrow = stub;
    auto at = std::search(stub.begin(), stub.end(), ExtensionMarker.begin(), ExtensionMarker.end());
    ASSERT_NE(at, stub.end()) << "the stub carries no record for 64-bit sizes and offsets";
    narrow[at - stub.begin() + 4] = 'X';
    w.Put("wide-stub", stub);
    w.Put("narrow-stub", narrow);
    zipOffset = stub.size();
  }
  ProgramResult Make(const std::string& stub, const std::string& input, const std::string& output) {
    return RunCapturing(BinaryPath("stowly-mksfx") + " --stub '" + w.Path(stub) + "' --no-header -o '" + w.Path(output) +
                        "' '" + w.Path(input) + "'");
  }
  // Stored entries of zeros of these sizes, and after.txt, by Python's zipfile with force_zip64.
  void SparseZip(const std::string& zip, const std::string& entries) {
    w.Shell(std::string("python3 '") + STOWLY_TEST_SOURCE + "/e2e/large_archives.py' zip " + zip + " " + entries);
  }
  std::vector<std::string> Layout(const std::string& sfx) {
    ProgramResult r = RunCapturing(std::string("python3 '") + STOWLY_TEST_SOURCE + "/e2e/large_archives.py' layout '" +
                                   w.Path(sfx) + "'");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The offset of an entry's local header, from its line of the layout.
  static uint64_t OffsetOf(const std::vector<std::string>& layout, const std::string& name) {
    for (const std::string& line : layout)
      if (line.rfind(name + ": at ", 0) == 0) return std::stoull(line.substr(name.size() + 5), nullptr, 16);
    ADD_FAILURE() << name << " is not in the layout";
    return 0;
  }
  // Offsets are left out of a comparison, but those at the boundary, 0xfffffffe and 0xffffffff.
  static std::vector<std::string> WithoutOffsets(std::vector<std::string> lines) {
    std::regex offset("( at )0x(?!fffffff[ef]\\b)[0-9a-f]+");
    for (std::string& line : lines) line = std::regex_replace(line, offset, "$1*");
    return lines;
  }
  std::string Out(const std::string& command) { return RunCapturing("cd '" + w.path() + "' && " + command).out; }
  // What other ZIP tools make of an entry behind the large ones, which they find by the ZIP64 fields.
  void ExpectToolsExtract(const std::string& sfx, const std::string& name, const std::string& contents,
                          std::vector<const char*> tools = {"unzip -p", "bsdtar -xOf", "7zz x -so"}) {
    for (const char* tool : tools) {
      SCOPED_TRACE(tool);
      EXPECT_EQ(Out(tool + std::string(" ") + sfx + " " + name + " 2>/dev/null"), contents);
    }
  }
  // The self-extractor's own --list or --test, where its stub reads ZIP64.
  void ExpectTheStub(const std::string& sfx, const std::string& switches, const std::vector<std::string>& lines) {
    ProgramResult r = RunCapturing("STOWLY_DISPLAY=headless '" + w.Path(sfx) + "' " + switches + " < /dev/null");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& line : lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << " in " << r.out;
  }
  void ExpectRefusedWithoutTheRecord(const std::string& input, const std::string& why) {
    ProgramResult refused = Make("narrow-stub", input, "narrow.sfx");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "stowly-mksfx: " + why + ", which needs ZIP64 and the stub " + w.Path("narrow-stub") +
                               " cannot unpack (it has no record for 64-bit sizes and offsets)\n");
    EXPECT_EQ(Out("ls -A | grep narrow.sfx"), "");
  }
  SfxWorkspace w;
  uint64_t zipOffset;
};

std::string Hex(uint64_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

// Where the end record of a self-extractor without a comment begins.
std::string EndRecordOf(const std::string& sfx) { return Hex(std::filesystem::file_size(sfx) - 22); }

// From a folder with a file of 5 GiB (a hole), deflated: ZIP64 sizes in its local header, its
// size alone in the directory's block, the total in the extension; the other entries exactly as
// they are without it.
TEST_F(Beyond4GiB, AFolderWithAFileOf5GiB) {
  w.Put("folder/a.txt", ToBytesOf("vorne\n"));
  w.Put("folder/z.txt", ToBytesOf("hinten\n"));
  w.Shell("touch -d '2001-02-03 04:05:06' folder/*.txt && cp -a folder small && truncate -s 5G folder/big.bin");
  ExpectRefusedWithoutTheRecord("folder", "entry \"big.bin\": it holds 4 GiB or more");

  ProgramResult made = Make("wide-stub", "folder", "sfx");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::vector<std::string> layout = Layout("sfx");
  std::string end = EndRecordOf(w.Path("sfx"));
  EXPECT_EQ(WithoutOffsets(layout), (std::vector<std::string>{
      "a.txt: at *, 6 bytes stored, local plain, central plain, version 10",
      "big.bin: at *, 5368709120 bytes deflated, local ZIP64 sizes, central ZIP64 uncompressed, version 45",
      "z.txt: at *, 7 bytes stored, local plain, central plain, version 10",
      "end record at * (0x3 entries, directory at *)",
      "parameters: end record " + end + ", total 0xffffffff",
      "extension: end record " + end + ", total 0x14000000d",
  }));
  EXPECT_EQ(OffsetOf(layout, "a.txt"), zipOffset);

  // The small files' local headers are those of a self-extractor without the large one.
  ASSERT_EQ(Make("narrow-stub", "small", "small.sfx").exitCode, 0);
  std::vector<std::string> smallLayout = Layout("small.sfx");
  EXPECT_EQ(smallLayout.back(), "extension: none");
  Bytes large = ReadFile(w.Path("sfx")), small = ReadFile(w.Path("small.sfx"));
  for (const std::string name : {"a.txt", "z.txt"}) {
    size_t length = 30 + name.size() + 18, at = OffsetOf(layout, name), smallAt = OffsetOf(smallLayout, name);
    EXPECT_TRUE(std::equal(large.begin() + at, large.begin() + at + length, small.begin() + smallAt)) << name;
  }

  EXPECT_NE(Out("7zz t sfx").find("Everything is Ok"), std::string::npos);
  EXPECT_NE(Out("unzip -l sfx").find("\n5368709120  "), std::string::npos);
  EXPECT_EQ(Out("bsdtar -tf sfx"), "a.txt\nbig.bin\nz.txt\n");
  ExpectToolsExtract("sfx", "z.txt", "hinten\n");
  ExpectTheStub("sfx", "--test", {"3 Eintr\xC3\xA4ge gepr\xC3\xBC""ft: alle unversehrt"});

  // Unpacked in little memory, its zeros holes, the meter rising to the end.
  SfxResult r = w.RunAsAnotherUser(w.Path("sfx"), "", "/AUTO out", 300);
  EXPECT_EQ(r.exitCode, 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LT(r.peakKiB, 16 * 1024);  // a sanitizer's shadow and quarantine are not the stub's
#endif
  EXPECT_EQ(Out("stat -c %s out/big.bin"), "5368709120\n");
  EXPECT_EQ(Out("cat out/a.txt out/z.txt"), "vorne\nhinten\n");
  EXPECT_EQ(Out("head -c 1000000 out/big.bin | tr -d '\\0' | wc -c"), "0\n");
  int last = 0;
  for (const std::string& line : r.Lines("meter ")) {
    int position = 0;
    if (std::sscanf(line.c_str(), "meter %d/100", &position) != 1) continue;
    EXPECT_GE(position, last) << line;
    last = position;
  }
  EXPECT_EQ(last, 100);
}

// From a ZIP of stored entries one byte either side of the boundary: the first keeps 32-bit
// records, the second has ZIP64 sizes in both and its offset in the directory's block.
TEST_F(Beyond4GiB, EntrySizesAtTheBoundary) {
  SparseZip("sizes.zip", "a=0xFFFFFFFE b=0xFFFFFFFF");
  ExpectRefusedWithoutTheRecord("sizes.zip", "entry \"b\": it holds 4 GiB or more");
  ProgramResult made = Make("wide-stub", "sizes.zip", "sfx");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::vector<std::string> layout = Layout("sfx");
  EXPECT_EQ(WithoutOffsets(layout), (std::vector<std::string>{
      "a: at *, 4294967294 bytes stored, local plain, central plain, version 10; its data a hole",
      "b: at *, 4294967295 bytes stored, local ZIP64 sizes, central ZIP64 uncompressed compressed offset, version 45; "
      "its data a hole",
      "after.txt: at *, 25 bytes stored, local plain, central ZIP64 offset, version 45",
      "ZIP64 end record at * (directory at *), locator, end record at * (0x3 entries, directory at 0xffffffff)",
      "parameters: end record 0xffffffff, total 0xffffffff",
      "extension: end record " + EndRecordOf(w.Path("sfx")) + ", total 0x200000016",
  }));
  EXPECT_EQ(OffsetOf(layout, "a"), zipOffset);
  std::string listed = Out("unzip -l sfx");
  EXPECT_NE(listed.find("4294967294  1980"), std::string::npos);
  EXPECT_NE(listed.find("4294967295  1980"), std::string::npos);
  EXPECT_EQ(Out("bsdtar -tf sfx"), "a\nb\nafter.txt\n");
  EXPECT_NE(Out("7zz l sfx").find("  4294967295   4294967295  b\n"), std::string::npos);
  // unzip 6.0 takes the ZIP64 field of the entry behind one of exactly 4 GiB - 1 for its size
  // (it compares a stale local size with 0xFFFFFFFF): it lists and extracts after.txt wrongly.
  ExpectToolsExtract("sfx", "after.txt", "behind the large entries\n", {"bsdtar -xOf", "7zz x -so"});
  ExpectTheStub("sfx", "--list", {"4294967294  1980-01-01 00:00  a\n", "4294967295  1980-01-01 00:00  b\n", "after.txt\n"});
}

struct OffsetCase {
  std::string what;  // the entry whose local header, or "directory", that lies at `at`
  uint64_t at;
  std::vector<std::string> layout;  // its lines of the layout that the offset decides, offsets left out
};

// Local header and directory one byte either side of the boundary, placed by the size of the
// entry in front of them (measured on a small archive first). The end record lies beyond the
// boundary in every case: the parameters take it from the extension.
TEST_F(Beyond4GiB, OffsetsAtTheBoundary) {
  SparseZip("probe.zip", "a=1 b=1");
  ASSERT_EQ(Make("wide-stub", "probe.zip", "probe.sfx").exitCode, 0);
  std::vector<std::string> probe = Layout("probe.sfx");
  ASSERT_EQ(probe.size(), 6u);
  uint64_t headerOfA = OffsetOf(probe, "b") - 1;
  uint64_t directoryOfProbe = std::stoull(probe[3].substr(probe[3].rfind("0x")), nullptr, 16);
  const OffsetCase cases[] = {
      {"b", 0xFFFFFFFE,
       {"b: at 0xfffffffe, 1 bytes stored, local plain, central plain, version 10",
        "after.txt: at *, 25 bytes stored, local plain, central ZIP64 offset, version 45",
        "ZIP64 end record at * (directory at *), locator, end record at * (0x3 entries, directory at 0xffffffff)"}},
      {"b", 0xFFFFFFFF,
       {"b: at 0xffffffff, 1 bytes stored, local plain, central ZIP64 offset, version 45",
        "after.txt: at *, 25 bytes stored, local plain, central ZIP64 offset, version 45"}},
      {"directory", 0xFFFFFFFE,
       {"after.txt: at *, 25 bytes stored, local plain, central plain, version 10",
        "end record at * (0x3 entries, directory at 0xfffffffe)"}},
      {"directory", 0xFFFFFFFF,
       {"after.txt: at *, 25 bytes stored, local plain, central plain, version 10",
        "ZIP64 end record at * (directory at 0xffffffff), locator, end record at * (0x3 entries, directory at 0xffffffff)"}},
  };
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(c.what + " at " + Hex(c.at));
    uint64_t sizeOfA = c.at - (c.what == "b" ? headerOfA : directoryOfProbe - 1), total = sizeOfA + 26;
    SparseZip("offsets.zip", "a=" + std::to_string(sizeOfA) + " b=1");
    ProgramResult made = Make("wide-stub", "offsets.zip", "sfx");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::vector<std::string> layout = Layout("sfx"), masked = WithoutOffsets(layout);
    ASSERT_GE(layout.size(), 3u);
    EXPECT_EQ(layout[0], "a: at " + Hex(zipOffset) + ", " + std::to_string(sizeOfA) +
                             " bytes stored, local plain, central plain, version 10; its data a hole");
    for (const std::string& line : c.layout) EXPECT_TRUE(std::count(masked.begin(), masked.end(), line)) << line;
    std::string end = EndRecordOf(w.Path("sfx"));
    EXPECT_EQ(layout[layout.size() - 2], "parameters: end record 0xffffffff, total " + Hex(total));
    EXPECT_EQ(layout.back(), "extension: end record " + end + ", total " + Hex(total));
    ExpectToolsExtract("sfx", "after.txt", "behind the large entries\n");
    ExpectTheStub("sfx", "--list", {std::to_string(sizeOfA) + "  1980-01-01 00:00  a\n", "after.txt\n"});
    w.Shell("rm -f offsets.zip sfx");
  }
}
}  // namespace
