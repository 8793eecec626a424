// Entries decoded side by side show and leave what a run on one thread does: for each archive of
// the table, run by the same script on the virtual clock, the transcript line for line, the exit
// code and the tree left (contents and times) are those of the run with one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/deflate_streams.h"
#include "support/self_extractor_run.h"

namespace {
class SideBySide : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int folder = 0; folder < 4; folder++)
      for (int i = 0; i < 40; i++) {
        std::string name = "tree/d" + std::to_string(folder) + "/f" + std::to_string(i);
        size_t size = i % 7 == 0 ? 150000 + 9000 * i : 500 + 700 * i;
        w.Put(name + (i % 2 ? ".bin" : ".txt"), i % 2 ? RandomSample(size, i) : TextSample(size, i));
      }
    w.Put("tree/empty", {});
    w.Shell("mkdir -p tree/d1/nothing && find tree -exec touch -d '2001-02-03 04:05:06' {} +");
    w.Shell("cd tree && zip -q -r ../tree.zip . && zip -q -r -e -P secret ../secret.zip .");
  }

  struct Outcome {
    SfxResult result;
    Tree tree;
  };
  // The run with `threads` threads, into a destination that `prepare` (a shell command in the
  // workspace, the destination "out" made empty first) sets up; `wrap` runs the program.
  Outcome RunWith(int threads, const std::string& sfx, const std::string& script, const std::string& prepare,
                  const std::string& wrap) {
    w.Shell("rm -rf out && mkdir out" + (prepare.empty() ? "" : " && " + prepare));
    std::string program = sfx;
    if (!wrap.empty()) {
      program = w.Path("wrapped");
      WriteFile(program, ToBytesOf("#!/bin/sh\nSFX='" + sfx + "'\n" + wrap + "\n"));
      w.Shell("chmod 755 wrapped");
    }
    SfxResult r = w.Run(program, script, "", "STOWLY_THREADS=" + std::to_string(threads));
    return {r, w.Files("out")};
  }
  // The run with one thread and with eight agree; the one-thread run's exit code is `exitCode`.
  void ExpectTheSame(const std::string& sfx, const std::string& script, int exitCode, const std::string& prepare = "",
                     const std::string& wrap = "") {
    Outcome one = RunWith(1, sfx, script, prepare, wrap), eight = RunWith(8, sfx, script, prepare, wrap);
    EXPECT_EQ(one.result.exitCode, exitCode) << ::testing::PrintToString(one.result.transcript);
    EXPECT_EQ(eight.result.exitCode, one.result.exitCode);
    EXPECT_EQ(eight.result.transcript, one.result.transcript);
    EXPECT_EQ(Differences(eight.tree, one.tree), std::vector<std::string>{});
  }
  // The tree as the maker's AES-256 self-extractor at `output`, password "secret".
  std::string MakeAes(const std::string& output) {
    w.Put("password", ToBytesOf("secret\n"));
    EXPECT_TRUE(RunShell(BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") + " --encrypt --password-file '" +
                         w.Path("password") + "' --folder out -o '" + w.Path(output) + "' '" + w.Path("tree") + "' > /dev/null"));
    return w.Path(output);
  }
  // The archive (or self-extractor) with a byte changed half-way through the named member's data.
  static Bytes WithAByteChanged(Bytes archive, const std::string& name, uint8_t bits) {
    std::vector<ZipMember> members = ReadZipMembers(archive);
    auto member = std::find_if(members.begin(), members.end(), [&](const ZipMember& m) { return m.name == name; });
    EXPECT_NE(member, members.end()) << name;
    if (member == members.end()) return archive;
    size_t at = std::search(archive.begin(), archive.end(), member->data.begin(), member->data.end()) - archive.begin();
    archive[at + member->data.size() / 2] ^= bits;
    return archive;
  }
  // The paths that are in one tree only, or whose contents or times differ.
  static std::vector<std::string> Differences(const Tree& a, const Tree& b) {
    std::vector<std::string> paths;
    for (const auto& [path, state] : a)
      if (!b.count(path) || !(b.at(path) == state)) paths.push_back(path);
    for (const auto& entry : b)
      if (!a.count(entry.first)) paths.push_back(entry.first);
    return paths;
  }
  SfxWorkspace w;
};

TEST_F(SideBySide, ARunOfManyEntriesInFolders) {
  ExpectTheSame(w.Make("tree.zip", "--folder out"), "click 1\nbox ok\n", 0);
}

// Files there already: the questions come in the same places, answered Yes, No, Yes, then
// Cancel, which ends the run.
TEST_F(SideBySide, OverwriteQuestionsInTheMiddle) {
  std::string old = "for f in d0/f3.bin d0/f20.txt d1/f5.bin d2/f8.txt d3/f1.bin; do mkdir -p out/${f%/*} && echo old > out/$f && "
                    "touch -d '2010-01-01 00:00:00' out/$f; done";
  ExpectTheSame(w.Make("tree.zip", "--folder out"), "click 1\nbox yes\nbox no\nbox yes\nbox cancel\n", 1, old);
}

TEST_F(SideBySide, EncryptedTraditionallyAndWithAes) {
  ExpectTheSame(w.Make("secret.zip", "--folder out"), "click 1\ntype 402 secret\nkey Enter\nbox ok\n", 0);
  ExpectTheSame(MakeAes("aes"), "click 1\ntype 402 secret\nkey Enter\nbox ok\n", 0);
}

// A byte changed in an entry half-way through the archive: its checksum text, and what was
// written before it.
TEST_F(SideBySide, ADamagedEntryInTheMiddle) {
  Bytes zip = ReadFile(w.Path("tree.zip"));
  std::vector<ZipMember> members = ReadZipMembers(zip);
  WriteFile(w.Path("damaged.zip"), WithAByteChanged(zip, members[members.size() / 2].name, 0x40));
  ExpectTheSame(w.Make("damaged.zip", "--folder out"), "click 1\nbox ok\n", 2);
}

// An archive whose large entry lies far behind the first ones, in a folder the run has yet to
// make, so that it is decoded early: taken, declined, or behind a damaged entry.
TEST_F(SideBySide, ALargeEntryFarBehind) {
  w.Put("tree/big/large.bin", RandomSample(5 << 20, 7));
  w.Shell("cd tree && zip -q ../large.zip d0/* d1/* big/large.bin d2/* d3/*");
  std::string sfx = w.Make("large.zip", "--folder out");
  ExpectTheSame(sfx, "click 1\nbox ok\n", 0);
  ExpectTheSame(sfx, "click 1\nbox no\nbox ok\n", 0,
                "mkdir out/big && echo old > out/big/large.bin && touch -d '2010-01-01 00:00:00' out/big/large.bin");

  WriteFile(w.Path("damaged.zip"), WithAByteChanged(ReadFile(w.Path("large.zip")), "d1/f30.txt", 0x40));
  ExpectTheSame(w.Make("damaged.zip", "--folder out"), "click 1\nbox ok\n", 2);
}

// A large encrypted entry among others, its chunks decrypted ahead of its decoding: whole, and
// with a byte changed half-way (the checksum's text, or AES's authentication code's).
TEST_F(SideBySide, ALargeEncryptedEntry) {
  w.Put("tree/big/large.bin", TextSample(6 << 20, 3));
  w.Shell("cd tree && zip -q -e -P secret ../large.zip d0/* big/large.bin d1/*");
  const std::string script = "click 1\ntype 402 secret\nkey Enter\nbox ok\n";
  for (const std::string& sfx : {w.Make("large.zip", "--folder out"), MakeAes("aes")}) {
    SCOPED_TRACE(sfx);
    ExpectTheSame(sfx, script, 0);
    WriteFile(w.Path("changed"), WithAByteChanged(ReadFile(sfx), "big/large.bin", 0x01));
    w.Shell("chmod 755 changed");
    ExpectTheSame(w.Path("changed"), script, 2);
  }
}

// A key during the run: the question, and the run stops where it stood.
TEST_F(SideBySide, AnAbortHalfWay) {
  std::string sfx = w.Make("tree.zip", "--folder out");
  ExpectTheSame(sfx, "click 1\nwait 40\nkey Space\nbox yes Unzip-Vorgang abbrechen ?\n", 1);
  ExpectTheSame(sfx, "click 1\nwait 40\nkey Space\nbox no\nbox ok\n", 0);
}

// A destination too small for the archive: the same entry's write fails, the same files stay
// (a folder whose run ended early keeps the time it was made at).
TEST_F(SideBySide, AFullDisk) {
  if (!RunShell("unshare --mount --propagation private true 2>/dev/null")) GTEST_SKIP() << "no mount namespace here";
  std::string scene = "exec unshare --mount --propagation private sh -c 'mount -t tmpfs -o size=1m tmpfs out || exit 99; "
                      "\"$0\"; code=$?; cd out && find . -mindepth 1 \\( -type d -printf \"%p %m\\n\" -o -printf \"%p %s %T@ %m\\n\" \\) | sort > ../out.list; "
                      "find . -type f -exec md5sum {} + | sort >> ../out.list; exit $code' \"$SFX\"";
  std::string sfx = w.Make("tree.zip", "--folder out");
  Outcome one = RunWith(1, sfx, "click 1\nbox ok\n", "", scene);
  Bytes oneLeft = ReadFile(w.Path("out.list"));
  Outcome eight = RunWith(8, sfx, "click 1\nbox ok\n", "", scene);
  EXPECT_EQ(one.result.exitCode, 2);
  EXPECT_EQ(eight.result.exitCode, 2);
  EXPECT_EQ(eight.result.transcript, one.result.transcript);
  Bytes eightLeft = ReadFile(w.Path("out.list"));
  EXPECT_EQ(std::string(eightLeft.begin(), eightLeft.end()), std::string(oneLeft.begin(), oneLeft.end()));
  EXPECT_GT(oneLeft.size(), 0u);
}

// Folders and links of a Linux archive among files, a link that leads outside refused.
TEST_F(SideBySide, FoldersAndLinks) {
  w.Shell("cd tree && ln -s d0/f1.bin link && ln -s ../../outside d2/away && ln -s d3 folder-link");
  w.Shell("cd tree && zip -q -r -y ../links.zip .");
  ExpectTheSame(w.Make("links.zip", "--folder out"), "click 1\nbox ok\nbox ok\n", 2);
}
}  // namespace
