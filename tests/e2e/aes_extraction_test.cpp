// AES self-extractors: archives of the maker, 7-Zip and bsdtar extracted by the stub byte for
// byte through the password dialog; a wrong password, damaged data, a damaged authentication
// code and damaged AES records end the run with nothing of the entry left behind.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "codecs/zip_aes.h"
#include "support/deflate_streams.h"
#include "support/self_extractor_run.h"

namespace {
using Contents = std::map<std::string, Bytes>;

const std::string Box = "box Stowly Self-Extractor | ";
const std::string Damaged = "ZIP ist beschädigt oder wurde seit Erstellung der EXE Datei verändert";
// ASCII: 7-Zip takes no other password for ZIP archives.
const std::string Secret = "Sesam 7, oeffne dich";

uint16_t Word(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }

// The AES block's data in an extra field, or nullptr.
const uint8_t* AesBlockIn(const Bytes& extra) {
  for (size_t at = 0; at + 4 <= extra.size(); at += 4 + Word(extra, at + 2))
    if (Word(extra, at) == AesExtraTag) return extra.data() + at + 4;
  return nullptr;
}

// Where an entry's local header begins in a file, and its data.
size_t LocalHeaderOf(const Bytes& file, const std::string& name) {
  for (size_t at = 0; at + 30 + name.size() <= file.size(); at++)
    if (SignatureAt(file.data() + at) == LocalHeaderSignature && Word(file, at + 26) == name.size() &&
        std::equal(name.begin(), name.end(), file.begin() + at + 30))
      return at;
  ADD_FAILURE() << "no local header of " << name;
  return 0;
}
size_t DataOf(const Bytes& file, const std::string& name) {
  size_t at = LocalHeaderOf(file, name);
  return at + 30 + Word(file, at + 26) + Word(file, at + 28);
}

class AesEncrypted : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolAvailable("7zz") || !ToolAvailable("bsdtar") || !ToolAvailable("zip"))
      GTEST_SKIP() << "7zz, bsdtar or zip is not installed (the test command installs them)";
    w.Put("tree/readme.txt", TextSample(800000));         // deflated, in two chunks
    w.Put("tree/data/random.bin", RandomSample(150000));  // stored by the maker: deflate saves nothing
    w.Put("tree/data/empty", {});
    // More entries than are read ahead at a time.
    for (int i = 0; i < 9; i++) w.Put("tree/small/" + std::to_string(i) + ".txt", TextSample(200 + 900 * i, i));
    w.Put("password", ToBytesOf(Secret + "\n"));
  }
  Contents FilesIn(const std::string& folder) {
    Contents contents;
    for (const auto& f : w.Files(folder)) contents[f.first] = f.second.contents;
    return contents;
  }
  // Whatever the run left in the folder, temporaries among it.
  std::vector<std::string> EverythingIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(w.Path(folder).c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The vendor versions (AE-1, AE-2) of a file's AES entries, with the AES kind's strengths.
  std::set<int> AesVersions(const std::string& file) {
    std::set<int> versions;
    for (const ZipMember& m : ReadZipMembers(ReadFile(file)))
      if (const uint8_t* block = m.method == MethodAes ? AesBlockIn(m.extra) : nullptr) versions.insert(block[0]);
    return versions;
  }
  // The maker's AES self-extractor of the tree, made to be changed behind its back.
  std::string MakeFromTree(const std::string& name, const std::string& options = "") {
    return w.Make("tree", "--encrypt --password-file '" + w.Path("password") + "' --no-self-check --folder out " + options, name);
  }
  // A password other than the right one that the first AES entry's verifier turns down: any
  // other passes it once in 65,536 times.
  std::string PasswordFailingTheVerifier(const std::string& sfx) {
    for (const ZipMember& m : ReadZipMembers(ReadFile(sfx))) {
      if (m.method != MethodAes) continue;
      uint8_t strength = AesBlockIn(m.extra)[4];
      for (int n = 0;; n++) {
        std::string candidate = "falsch" + std::to_string(n);
        ZipAesRecord r;
        ZipAesInit(r);
        ZipAesDeriveKeys(r, reinterpret_cast<const uint8_t*>(candidate.data()), candidate.size(), m.data.data(), strength);
        bool differs = std::memcmp(r.verifier, m.data.data() + AesSaltSize(strength), AesVerifierSize) != 0;
        ZipAesWipe(r);
        if (differs) return candidate;
      }
    }
    ADD_FAILURE() << "no AES entry in " << sfx;
    return "";
  }
  SfxResult RunWithPassword(const std::string& sfx, const std::string& password) {
    return w.Run(sfx, "click 1\ntype 402 " + password + "\nkey Enter\nbox ok\n");
  }
  void ExpectNoPasswordIn(const SfxResult& r) {
    for (const std::string& line : r.transcript) EXPECT_EQ(line.find(Secret), std::string::npos) << line;
  }
  SfxWorkspace w;
};

// Each tool's AES kinds, stored and deflated, each asked for its password once.
TEST_F(AesEncrypted, ArchivesOfTheMakerAnd7ZipAndBsdtarExtractByteForByte) {
  w.Shell("cd tree && zip -q -r ../info-zip.zip .");
  const struct {
    std::string name, make;  // the shell command that makes `name` in the workspace, if any
    std::string input, options;
    std::set<int> versions;
  } cases[] = {
      {"maker, a folder", "", "tree", "--encrypt --password-file '" + w.Path("password") + "'", {AesVendorAe2}},
      {"maker, a ZIP", "", "info-zip.zip", "--encrypt --password-file '" + w.Path("password") + "'", {AesVendorAe2}},
      {"maker, a ZIP whose traditional entries it keeps", "cd tree && zip -q -r ../mixed.zip . -x 'small/*' && zip -q -r -e -P '" +
       Secret + "' ../mixed.zip small", "mixed.zip", "--encrypt --password-file '" + w.Path("password") + "'", {AesVendorAe2}},
      {"7-Zip, AES-128 deflated", "cd tree && 7zz a -tzip -mem=AES128 -p'" + Secret + "' ../7z-128.zip . > /dev/null", "7z-128.zip", "", {AesVendorAe2}},
      {"7-Zip, AES-192 stored", "cd tree && 7zz a -tzip -mx=0 -mem=AES192 -p'" + Secret + "' ../7z-192.zip . > /dev/null", "7z-192.zip", "", {AesVendorAe2}},
      {"7-Zip, AES-256 deflated", "cd tree && 7zz a -tzip -mem=AES256 -p'" + Secret + "' ../7z-256.zip . > /dev/null", "7z-256.zip", "", {AesVendorAe2}},
      {"bsdtar, AES-256 deflated", "cd tree && bsdtar --format zip --options zip:encryption=aes256 --passphrase '" + Secret + "' -cf ../bsdtar-256.zip .", "bsdtar-256.zip", "", {AesVendorAe1}},
      {"bsdtar, AES-128 stored", "cd tree && bsdtar --format zip --options zip:encryption=aes128,zip:compression=store --passphrase '" + Secret + "' -cf ../bsdtar-128.zip .", "bsdtar-128.zip", "", {AesVendorAe1}},
  };
  Contents original = FilesIn("tree");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.make.empty()) w.Shell(c.make);
    std::string out = "out-" + c.input;
    std::string sfx = w.Make(c.input, c.options + " --folder " + out, "sfx-" + c.input);
    EXPECT_EQ(AesVersions(sfx), c.versions);
    SfxResult r = RunWithPassword(sfx, Secret);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.Lines("dialog Stowly Self-Extractor - Kennwort").size(), 1u);
    EXPECT_TRUE(r.Has(Box + "none | ok | 12 Dateien erfolgreich mit Unzip entpackt -> ok"));
    EXPECT_EQ(FilesIn(out), original);
    ExpectNoPasswordIn(r);
  }
}

// A wrong password, as a wrong traditional one: its text before anything is written.
TEST_F(AesEncrypted, AWrongPasswordIsRefusedBeforeAnythingIsWritten) {
  std::string sfx = MakeFromTree("sfx");
  SfxResult r = w.Run(sfx, "click 1\ntype 402 " + PasswordFailingTheVerifier(sfx) + "\nkey Enter\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.Has(Box + "stop | ok | Falsches Kennwort angegeben -> ok"));
  EXPECT_EQ(EverythingIn("out"), (std::vector<std::string>{"data"}));  // the folder of the first entry
  EXPECT_TRUE(EverythingIn("out/data").empty());
}

// One changed byte in an entry's data, or in its authentication code: the entry is damaged,
// its file never takes its name and no temporary stays; the entry before it is unpacked whole.
TEST_F(AesEncrypted, ChangedDataOrAuthenticationCodeLeaveNoFile) {
  Bytes original = ReadFile(MakeFromTree("sfx"));
  std::map<std::string, uint32_t> sizes;
  for (const ZipMember& m : ReadZipMembers(original)) sizes[m.name] = m.compressedSize;
  const struct {
    std::string what, entry;
    long offset;         // from the start of the entry's data, or (negative) from its end; 0: its middle
    std::string before;  // the entry in front of it, "" for none
  } cases[] = {
      {"deflated data", "readme.txt", 0, "data/random.bin"},
      {"stored data, a later chunk", "data/random.bin", 140000, "data/empty"},
      {"the authentication code", "readme.txt", -1, "data/random.bin"},
      {"the authentication code of an empty file", "data/empty", -3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes changed = original;
    size_t data = DataOf(changed, c.entry);
    long offset = c.offset ? c.offset : sizes[c.entry] / 2;
    changed.at(offset > 0 ? data + offset : data + sizes[c.entry] + offset) ^= 0x20;
    std::string sfx = w.Path("changed");
    WriteFile(sfx, changed);
    RunShell("chmod +x '" + sfx + "' && rm -rf '" + w.Path("out") + "'");
    SfxResult r = RunWithPassword(sfx, Secret);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.Has(Box + "stop | ok | ZIP beschädigt: Datei out/" + c.entry +
                      ": Die verschlüsselten Daten sind fehlerhaft oder wurden verändert. Mögliche Ursache: "
                      "Dateiübertragungsfehler. -> ok"));
    size_t slash = c.entry.rfind('/');
    std::string folder = slash == std::string::npos ? "out" : "out/" + c.entry.substr(0, slash);
    for (const std::string& name : EverythingIn(folder)) {
      EXPECT_NE(name, c.entry.substr(slash + 1)) << "the damaged entry's file";
      EXPECT_NE(name[0], '~') << "a temporary: " << name;
    }
    if (!c.before.empty()) {
      EXPECT_EQ(ReadFile(w.Path("out/" + c.before)), ReadFile(w.Path("tree/" + c.before)));
    }
  }
}

// AES records that cannot be read: the damaged-archive text at the entry, nothing of it written.
TEST_F(AesEncrypted, DamagedAesRecordsAreTheDamagedArchiveText) {
  std::string made = MakeFromTree("sfx", "--no-end-check");
  Bytes original = ReadFile(made);
  const std::string entry = "readme.txt";
  size_t header = LocalHeaderOf(original, entry);
  size_t extra = header + 30 + entry.size();
  size_t block = extra;  // behind the Unix block
  while (Word(original, block) != AesExtraTag) block += 4 + Word(original, block + 2);
  const struct {
    std::string what;
    size_t at;
    Bytes bytes;
  } cases[] = {
      {"no AES block", block, {0x02, 0x99}},
      {"another vendor", block + 6, {'A', 'X'}},
      {"an unknown vendor version", block + 4, {3, 0}},
      {"an unknown strength", block + 8, {4}},
      {"data shorter than salt, verifier and code", header + 18, {27, 0, 0, 0}},
      {"a size of ZIP64", header + 18, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"not marked as encrypted", header + 6, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes changed = original;
    std::copy(c.bytes.begin(), c.bytes.end(), changed.begin() + c.at);
    std::string sfx = w.Path("changed");
    WriteFile(sfx, changed);
    RunShell("chmod +x '" + sfx + "' && rm -rf '" + w.Path("out") + "'");
    SfxResult r = RunWithPassword(sfx, Secret);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.Has(Box + "stop | ok | " + Damaged + " -> ok"));
    std::vector<std::string> left = EverythingIn("out");
    EXPECT_EQ(std::count(left.begin(), left.end(), entry), 0);
    for (const std::string& name : left) EXPECT_NE(name[0], '~') << name;
  }
}

// The switches for scripts: a test and a listing of an AES self-extractor, and a run without
// anyone at the screen, the password from a file.
TEST_F(AesEncrypted, TestListAndAPasswordFileUnattended) {
  std::string sfx = MakeFromTree("sfx");
  Bytes damaged = ReadFile(sfx);
  damaged.at(DataOf(damaged, "readme.txt") + 5000) ^= 1;
  WriteFile(w.Path("damaged"), damaged);
  w.Put("wrong", ToBytesOf(PasswordFailingTheVerifier(sfx) + "\n"));
  RunShell("chmod +x '" + w.Path("damaged") + "'");
  auto run = [&](const std::string& file, const std::string& arguments) {
    // Windows ends the lines of a program's text with "\r\n".
    return WithoutCarriageReturns(RunCapturing("cd '" + w.path() + "' && env -u STOWLY_SCRIPT -u STOWLY_TRANSCRIPT STOWLY_DISPLAY=headless " +
                                               Launcher() + "'" + file + "' " + arguments + " < /dev/null"));
  };
  ProgramResult tested = run(sfx, "--test --password-file password");
  EXPECT_EQ(tested.exitCode, 0) << tested.err;
  EXPECT_NE(tested.out.find(" Einträge geprüft: alle unversehrt"), std::string::npos) << tested.out;
  ProgramResult damagedTest = run(w.Path("damaged"), "--test --password-file password");
  EXPECT_EQ(damagedTest.exitCode, 2);
  EXPECT_EQ(damagedTest.err.rfind("stowly-sfx: ZIP beschädigt: Datei readme.txt: Die verschlüsselten Daten", 0), 0u) << damagedTest.err;
  ProgramResult listed = run(sfx, "--list");
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_NE(listed.out.find("    800000  "), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("  small/8.txt\n"), std::string::npos) << listed.out;
  EXPECT_EQ(run(sfx, "--test").err.rfind("stowly-sfx: Kein Kennwort angegeben", 0), 0u);

  ProgramResult unattended = run(sfx, "--quiet --password-file password --target t");
  EXPECT_EQ(unattended.exitCode, 0) << unattended.err;
  EXPECT_EQ(unattended.out + unattended.err, "");
  EXPECT_EQ(FilesIn("t"), FilesIn("tree"));
  ProgramResult wrong = run(sfx, "--quiet --password-file wrong --target t-wrong");
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_EQ(wrong.err.rfind("stowly-sfx: Falsches Kennwort angegeben", 0), 0u) << wrong.err;
  EXPECT_TRUE(FilesIn("t-wrong").empty());
}
}  // namespace
