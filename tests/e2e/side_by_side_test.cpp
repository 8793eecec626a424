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
  // A self-extractor made by the maker around `zip` with `options`, its archive then replaced by
  // records made by hand (support/hostile_zip.py records KIND).
  std::string MakeRecords(const std::string& kind, const std::string& options) {
    w.PythonZip("seed.zip", {{"'seed.txt'", "'seed'"}});
    std::string sfx = w.Path(kind);
    w.Shell("python3 '" STOWLY_TEST_SUPPORT_DIR "/hostile_zip.py' records " + kind + " '" + w.Make("seed.zip", options, "seed") +
            "' '" + sfx + "' && chmod +x '" + sfx + "'");
    return sfx;
  }
  // What a switch for scripts prints and ends with, on one thread and on eight alike.
  ProgramResult ListedAlike(const std::string& sfx, const std::string& switches) {
    auto run = [&](int threads) {
      return RunCapturing("STOWLY_DISPLAY=headless STOWLY_THREADS=" + std::to_string(threads) + " '" + sfx + "' " + switches + " 2>&1");
    };
    ProgramResult one = run(1), eight = run(8);
    EXPECT_EQ(eight.exitCode, one.exitCode) << switches;
    EXPECT_EQ(eight.out, one.out) << switches;
    return one;
  }
  // The tree as the maker's AES-256 self-extractor at `output`, password "secret".
  std::string MakeAes(const std::string& output) {
    w.Put("password", ToBytesOf("secret\n"));
    EXPECT_TRUE(RunShell(BinaryPath("stowly-mksfx") + " --stub " + TestedStub() + " --encrypt --password-file '" +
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
// Cancel, which ends the run; among encrypted entries too, which are decrypted ahead of the walk
// (a declined one let go).
TEST_F(SideBySide, OverwriteQuestionsInTheMiddle) {
  std::string old = "for f in d0/f3.bin d0/f20.txt d1/f5.bin d2/f8.txt d3/f1.bin; do mkdir -p out/${f%/*} && echo old > out/$f && "
                    "touch -d '2010-01-01 00:00:00' out/$f; done";
  ExpectTheSame(w.Make("tree.zip", "--folder out"), "click 1\nbox yes\nbox no\nbox yes\nbox cancel\n", 1, old);
  const std::string password = "click 1\ntype 402 secret\nkey Enter\n";
  ExpectTheSame(w.Make("secret.zip", "--folder out"), password + "box yes\nbox no\nbox yes\nbox cancel\n", 1, old);
  ExpectTheSame(MakeAes("aes"), password + "box no\nbox yes\nbox no\nbox yes\nbox yes\nbox ok\n", 0, old);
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
// Sizes that wrap round 64 bits, and an end record counting more entries than its central
// directory holds: damage on any number of threads, in the run, the listing and the test alike,
// with what came before written or listed.
TEST_F(SideBySide, RecordsThatReachBackAreDamageOnAnyNumberOfThreads) {
  const std::string damaged = "ZIP ist beschädigt oder wurde seit Erstellung der EXE Datei verändert";
  struct WrapCase {
    const char* kind;
    bool firstWritten;  // the damage is found by the walk, not at start-up
  };
  for (const WrapCase& c : {WrapCase{"wrapping", true}, WrapCase{"wrapping-in", true}, WrapCase{"many-counted", false}}) {
    SCOPED_TRACE(c.kind);
    std::string sfx = MakeRecords(c.kind, "--auto --folder out");
    ExpectTheSame(sfx, "", 2);
    EXPECT_EQ(w.Listing("out"), c.firstWritten ? std::vector<std::string>{"first.txt"} : std::vector<std::string>{});
    for (const char* inspect : {"--list", "--test"}) {
      ProgramResult r = ListedAlike(sfx, inspect);
      EXPECT_EQ(r.exitCode, 2) << inspect << r.out;
      EXPECT_NE(r.out.find(damaged), std::string::npos) << inspect << r.out;
      EXPECT_EQ(r.out.find("first.txt") != std::string::npos, c.firstWritten && std::string(inspect) == "--list") << r.out;
      EXPECT_EQ(r.out.find("planted"), std::string::npos) << r.out;
    }
  }
}

// A file where a later entry's folder should be, there before the run or written by it: the
// entry fails at its creation as on one thread, before its status line and decoding.
TEST_F(SideBySide, AFileWhereAnEntrysFolderShouldBe) {
  w.Shell("mkdir -p late && cd late && for i in 1 2 3 4 5 6; do echo $i > e$i.txt; done && echo file > a && zip -q ../late.zip e*.txt a && "
          "rm a && mkdir a && echo x > a/x && zip -q ../late.zip a/x");
  std::string sfx = w.Make("late.zip", "--folder out");
  ExpectTheSame(sfx, "click 1\nbox ok\n", 2);
  Outcome one = RunWith(1, sfx, "click 1\nbox ok\n", "", "");
  EXPECT_TRUE(one.result.Has("box Stowly Self-Extractor | stop | ok | Ausgabe-Datei kann nicht erstellt werden: out/a/x\\n\\nGrund: Pfad nicht gefunden. -> ok"))
      << ::testing::PrintToString(one.result.transcript);
  EXPECT_TRUE(std::none_of(one.result.transcript.begin(), one.result.transcript.end(),
                           [](const std::string& line) { return line == "status Dekomprimiere x"; }));
  ExpectTheSame(sfx, "click 1\nbox yes\nbox ok\n", 2, "echo old > out/a");
}

// A file system that runs out of inodes: the jobs ahead hold theirs in files without a name, and
// are let go so that the walk's own files are made as on one thread.
TEST_F(SideBySide, OutOfInodes) {
  if (!RunShell("unshare --mount --propagation private true 2>/dev/null")) GTEST_SKIP() << "no mount namespace here";
  w.Shell("mkdir -p small && cd small && for i in $(seq 10 49); do echo entry $i > f$i.txt; done && zip -q ../small.zip f*.txt");
  std::string scene = "exec unshare --mount --propagation private sh -c 'mount -t tmpfs -o nr_inodes=16 tmpfs out || exit 99; "
                      "\"$0\"; code=$?; ls out > out.list; exit $code' \"$SFX\"";
  std::string sfx = w.Make("small.zip", "--folder out");
  Outcome one = RunWith(1, sfx, "click 1\nbox ok\n", "", scene);
  Bytes oneLeft = ReadFile(w.Path("out.list"));
  Outcome eight = RunWith(8, sfx, "click 1\nbox ok\n", "", scene);
  EXPECT_EQ(one.result.exitCode, 2) << ::testing::PrintToString(one.result.transcript);
  EXPECT_EQ(eight.result.transcript, one.result.transcript);
  EXPECT_EQ(ReadFile(w.Path("out.list")), oneLeft);
  EXPECT_GT(oneLeft.size(), 40u);
}

// A name that another program takes during the run, in a folder the run made (where the run
// looks nothing up on the disk), is asked about as any file there when the entry's file is
// named: kept where the answer is No (and not counted among the files written), replaced
// where it is Yes.
TEST_F(SideBySide, ANameTakenDuringTheRun) {
  if (ForWindows()) GTEST_SKIP() << "a library preloaded into a Linux program takes the name";
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer's runtime refuses a library preloaded before it";
#endif
  std::string sfx = w.Make("tree.zip", "--folder out");
  std::string wrap = "STOWLY_TAKEN_NAME=f7.bin STOWLY_TAKEN_MARK='" + w.Path("taken") + "' LD_PRELOAD='" STOWLY_NAME_TAKEN
                     "' exec \"$SFX\"";
  for (const char* answer : {"no", "yes"}) {
    SCOPED_TRACE(answer);
    ExpectTheSame(sfx, "click 1\nbox " + std::string(answer) + " *f7.bin*\nbox ok\n", 0, "", wrap);
    if (!RunShell("test -e '" + w.Path("taken") + "'")) GTEST_SKIP() << "the preloaded library took no name (a sanitizer's build?)";
    std::string kept = RunCapturing("grep -rl 'taken meanwhile' '" + w.Path("out") + "' | wc -l").out;
    EXPECT_EQ(std::stoi(kept), std::string(answer) == "no" ? 1 : 0);
  }
}

// A large entry whose split index the maker wrote goes to all workers in ranges, each written
// by position into the one file: more than one thread writes it. However its index lies
// (parts that overlap or leave gaps, that begin past the end, off a buffer's boundary or where
// other plain bytes begin, CRC-32s that do not match), the run shows and leaves what one thread
// does, the file as it was packed. Encrypted with AES the same (its index lying in one way),
// its ranges decrypted at their place in the keystream, the authentication code taken over all
// of it beside them: a byte changed in its data is the damage that one thread finds.
TEST_F(SideBySide, ALargeEntryInRangesWhateverItsIndexSays) {
  Bytes big = TextSample(9 << 19, 1), random = RandomSample(6 << 19, 2), binary = BinarySample(9 << 19, 3);
  big.insert(big.end(), random.begin(), random.end());
  big.insert(big.end(), binary.begin(), binary.end());
  w.Put("large/big.bin", big);
  w.Put("large/small.txt", TextSample(3000));
  w.Put("password", ToBytesOf("secret\n"));
  for (bool aes : {false, true}) {
    SCOPED_TRACE(aes ? "AES" : "plain");
    std::string sfx = w.Path(std::string(aes ? "aes" : "plain") + (ForWindows() ? ".exe" : ".sfx"));
    std::string script = aes ? "click 1\ntype 402 secret\nkey Enter\nbox ok\n" : "click 1\nbox ok\n";
    w.Shell(BinaryPath("stowly-mksfx") + " --stub " + TestedStub() + " --folder out --no-self-check " +
            (aes ? "--encrypt --password-file password " : "") + "-o '" + sfx + "' large > /dev/null");
    std::string parts = RunCapturing("python3 '" STOWLY_TEST_SUPPORT_DIR "/split_index.py' parts '" + sfx + "' big.bin").out;
    EXPECT_EQ(std::count(parts.begin(), parts.end(), '\n'), 24) << parts;  // a part for each piece of 512 KiB
    if (ToolAvailable("strace") && !ForWindows()) {
      RunWith(8, sfx, script, "", "exec strace -f -qq -e trace=pwrite64 -o writes \"$SFX\"");
      std::string writers = RunCapturing("grep ', 65536, ' '" + w.Path("writes") + "' | cut -d' ' -f1 | sort -u | wc -l").out;
      EXPECT_GT(std::stoi(writers), 1);
    }
    std::vector<const char*> lies = {"", "gaps"};
    if (!aes) lies = {"", "overlapping", "gaps", "past-end", "elsewhere", "crc", "unaligned"};
#ifdef __SANITIZE_THREAD__
    // Under the thread sanitizer, the ranges decoded and two lies found in them: a part that
    // fails to decode and one whose bytes do not match.
    lies = aes ? std::vector<const char*>{""} : std::vector<const char*>{"", "overlapping", "crc"};
#endif
    for (const char* lie : lies) {
      SCOPED_TRACE(*lie ? lie : "the maker's index");
      std::string run = sfx;
      if (*lie) {
        run = w.Path(std::string("lying-") + lie + (ForWindows() ? ".exe" : ""));
        w.Shell("python3 '" STOWLY_TEST_SUPPORT_DIR "/split_index.py' lie " + std::string(lie) + " '" + sfx + "' big.bin '" +
                run + "' && chmod +x '" + run + "'");
      }
      ExpectTheSame(run, script, 0);
      EXPECT_TRUE(ReadFile(w.Path("out/big.bin")) == big);
    }
    std::string changed = w.Path(ForWindows() ? "changed.exe" : "changed");
    WriteFile(changed, WithAByteChanged(ReadFile(sfx), "big.bin", 0x01));
    w.Shell("chmod 755 '" + changed + "'");
    ExpectTheSame(changed, script, 2);
  }
}
}  // namespace
