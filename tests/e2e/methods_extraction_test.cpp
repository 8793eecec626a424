// LZMA and Zstandard entries as the self-extractor unpacks them: encrypted ones of both AES
// kinds of maker, hostile streams refused as damage with nothing of them left (on one thread and
// on eight alike), and entries with large windows decoded side by side in bounded memory.
#include <gtest/gtest.h>

#include "support/deflate_streams.h"
#include "support/self_extractor_run.h"

namespace {
const std::string Box = "box Stowly Self-Extractor | ";

class MethodsExtraction : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolAvailable("zstd")) GTEST_SKIP() << "zstd is not installed (the test command installs it)";
  }
  std::string MakeSfx(const std::string& input, const std::string& options, const std::string& name) {
    ProgramResult made = RunCapturing(BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") + " " + options +
                                      " -o '" + w.Path(name) + "' '" + w.Path(input) + "'");
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return w.Path(name);
  }
  // The run into "out" on `threads` threads, by `script`.
  SfxResult Unpack(const std::string& sfx, int threads, const std::string& script = "") {
    w.Shell("rm -rf out");
    return w.Run(sfx, script, "/AUTO out", "STOWLY_THREADS=" + std::to_string(threads));
  }
  SfxWorkspace w;
};

// The maker's AES-256 entries of both methods, and 7-Zip's, each with its real method in the
// AES block: the files come out as they went in, on one thread and on eight.
TEST_F(MethodsExtraction, EncryptedLzmaAndZstandardEntries) {
  w.Put("tree/text.txt", TextSample(300000));
  w.Put("tree/mixed.bin", BinarySample(700000));
  w.Put("password", ToBytesOf("secret\n"));
  std::vector<std::string> sfxs;
  for (const char* method : {"lzma", "zstd"})
    sfxs.push_back(MakeSfx("tree", std::string("--method ") + method + " --encrypt --password-file '" + w.Path("password") + "'",
                           std::string("aes-") + method));
  if (ToolAvailable("7zz")) {
    w.Shell("cd tree && 7zz a -tzip -mm=LZMA -mem=AES256 -psecret ../7z-aes.zip . > /dev/null");
    sfxs.push_back(MakeSfx("7z-aes.zip", "", "aes-7z"));
  }
  Tree original = w.Files("tree");
  for (const std::string& sfx : sfxs)
    for (int threads : {1, 8}) {
      SCOPED_TRACE(sfx + ", " + std::to_string(threads) + " threads");
      SfxResult r = Unpack(sfx, threads, "type 402 secret\nkey Enter\n");
      EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(r.transcript);
      Tree out = w.Files("out");
      ASSERT_EQ(out.size(), original.size());
      for (const auto& [path, state] : original) EXPECT_EQ(out[path].contents, state.contents) << path;
    }
}

// Streams made by hand (support/method_streams.py) behind a stored entry: the damaged ones end
// the run with the text of a damaged archive, the entry's file never named, what came before
// written; a tiny entry whose stream states a large dictionary takes only what it needs.
TEST_F(MethodsExtraction, HostileStreamsAreDamage) {
  const std::string damaged = Box + "stop | ok | ZIP ist beschädigt oder wurde seit Erstellung der EXE Datei verändert -> ok";
  struct StreamCase {
    const char* kind;
    int exitCode;
  };
  const StreamCase cases[] = {{"lzma-tiny", 0},  {"lzma-dictionary", 2}, {"lzma-cut", 2}, {"lzma-past-size", 2},
                              {"lzma-no-end", 2}, {"zstd-window", 2},     {"zstd-cut", 2}};
  for (const StreamCase& c : cases) {
    w.Shell("python3 '" STOWLY_TEST_SUPPORT_DIR "/method_streams.py' " + std::string(c.kind) + " " + c.kind + ".zip");
    std::string sfx = MakeSfx(std::string(c.kind) + ".zip", "", std::string("sfx-") + c.kind);
    std::vector<std::string> transcript;
    for (int threads : {1, 8}) {
      SCOPED_TRACE(std::string(c.kind) + ", " + std::to_string(threads) + " threads");
      SfxResult r = Unpack(sfx, threads);
      EXPECT_EQ(r.exitCode, c.exitCode) << ::testing::PrintToString(r.transcript);
      EXPECT_EQ(r.Has(damaged), c.exitCode == 2) << ::testing::PrintToString(r.transcript);
      std::vector<std::string> written = {"before.txt"};
      if (c.exitCode == 0) written = {"after.txt", "before.txt", "x.bin"};
      EXPECT_EQ(w.Listing("out"), written);
      if (threads == 1) transcript = r.transcript;
      else EXPECT_EQ(r.transcript, transcript);
    }
  }
}

// Ten entries of 48 MiB each, packed with LZMA's largest dictionary, on eight workers: their
// decoders take their turns in one budget, so the run stays below 160 MiB.
TEST_F(MethodsExtraction, LargeWindowsSideBySideInBoundedMemory) {
  w.Shell("mkdir -p big && for i in 0 1 2 3 4 5 6 7 8 9; do head -c 50331648 /dev/zero > big/z$i.bin; done");
  std::string sfx = MakeSfx("big", "--method lzma -9", "big-sfx");
  w.Shell("rm -rf big");
  w.Put("eight", ToBytesOf("#!/bin/sh\nSTOWLY_THREADS=9 exec '" + sfx + "' \"$@\"\n"));
  w.Shell("chmod 755 eight");
  SfxResult r = w.RunAsAnotherUser(w.Path("eight"), "", "/AUTO out", 120);
  EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(r.transcript);
  EXPECT_EQ(w.Listing("out").size(), 10u);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LT(r.peakKiB, 160 * 1024);
#endif
}
// A Zstandard entry of 5 GiB (ZIP64 sizes) from a sparse file: unpacked in little memory, its
// zeros holes, its size whole.
TEST_F(MethodsExtraction, AZstandardEntryBeyond4GiB) {
  w.Put("large/a.txt", ToBytesOf("vorne\n"));
  w.Shell("truncate -s 5G large/big.bin");
  std::string sfx = MakeSfx("large", "--method zstd", "large-sfx");
  w.Shell("rm -rf large");
  SfxResult r = w.RunAsAnotherUser(sfx, "", "/AUTO out", 300);
  EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(r.transcript);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LT(r.peakKiB, 32 * 1024);
#endif
  EXPECT_EQ(RunCapturing("stat -c %s '" + w.Path("out/big.bin") + "'").out, "5368709120\n");
  EXPECT_EQ(RunCapturing("head -c 1000000 '" + w.Path("out/big.bin") + "' | tr -d '\\0' | wc -c").out, "0\n");
  EXPECT_EQ(ReadFile(w.Path("out/a.txt")), ToBytesOf("vorne\n"));
}
}  // namespace
