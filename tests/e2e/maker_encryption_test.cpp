// The maker's --encrypt: what it makes, other tools extract byte for byte with the password and
// refuse without it; what was encrypted already it keeps; the password is seen nowhere else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "format/extra_field.h"
#include "format/zip_format.h"
#include "support/deflate_streams.h"
#include "support/self_extractor_run.h"

namespace {
using Contents = std::map<std::string, Bytes>;

// ASCII: 7-Zip takes no other password for ZIP archives.
const std::string Secret = "Sesam, oeffne dich & mehr";

class MakerEncryption : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolAvailable("7zz") || !ToolAvailable("bsdtar") || !ToolAvailable("unzip"))
      GTEST_SKIP() << "7zz, bsdtar or unzip is not installed (the test command installs them)";
    w.Put("tree/readme.txt", TextSample(200000));
    w.Put("tree/data/random.bin", RandomSample(70000));  // stored: deflate saves nothing
    w.Put("tree/data/empty", {});
    w.Shell("mkdir tree/nothing && ln -s readme.txt tree/link");
    w.Put("password", ToBytesOf(Secret + "\nsecond line\n"));
  }
  std::string EncryptWithFile(const std::string& file = "password") { return "--encrypt --password-file '" + w.Path(file) + "'"; }
  ProgramResult Make(const std::string& input, const std::string& options, const std::string& output = "sfx") {
    return RunCapturing(BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") + " " + options + " -o '" +
                        w.Path(output) + "' '" + w.Path(input) + "'");
  }
  // The regular files below `folder`, by their names.
  Contents FilesIn(const std::string& folder) {
    Contents contents;
    for (const auto& f : w.Files(folder))
      if (!std::filesystem::is_symlink(w.Path(folder + "/" + f.first))) contents[f.first] = f.second.contents;
    return contents;
  }
  // `7zz x` and bsdtar extract it with the password, and refuse a wrong one.
  void ExpectOtherToolsExtract(const std::string& sfx, const std::string& password, const Contents& expected) {
    std::string p = "'" + password + "'";
    for (const std::string& tool : {"7zz x -y -p" + p + " -o" + sfx + "-7z '" + sfx + "'",
                                    "mkdir " + sfx + "-bsdtar && bsdtar --passphrase " + p + " -xf '" + sfx + "' -C " + sfx + "-bsdtar"}) {
      SCOPED_TRACE(tool);
      w.Shell(tool + " > /dev/null");
      std::string out = sfx + (tool[0] == '7' ? "-7z" : "-bsdtar");
      EXPECT_EQ(FilesIn(out), expected);
    }
    EXPECT_NE(RunCapturing("cd '" + w.path() + "' && 7zz t -pwrong '" + sfx + "'").exitCode, 0);
    EXPECT_NE(RunCapturing("cd '" + w.path() + "' && bsdtar --passphrase wrong -xOf '" + sfx + "'").exitCode, 0);
  }
  // The entries' names and how 7-Zip lists their method ("AES-256 Deflate", "Store", ...).
  std::map<std::string, std::string> Methods(const std::string& sfx) {
    ProgramResult listed = RunCapturing("7zz l -slt '" + w.Path(sfx) + "'");
    std::map<std::string, std::string> methods;
    std::string path;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("Path = ", 0) == 0) path = line.substr(7);
      if (line.rfind("Method = ", 0) == 0) methods[path] = line.substr(9);
    }
    return methods;
  }
  // Each AES entry's block stands in its local header at most behind the Unix block, among the
  // first bytes of the field, which the stub reads.
  void ExpectAesBlocksUpFront(const std::string& sfx) {
    for (const ZipMember& m : ReadZipMembers(ReadFile(w.Path(sfx)))) {
      if (m.method != MethodAes) continue;
      const Bytes& extra = m.localExtra;
      size_t at = extra.size() >= 4 && (extra[0] | extra[1] << 8) == UnixExtraTag ? 4 + (extra[2] | extra[3] << 8) : 0;
      ASSERT_GE(extra.size(), at + 4) << m.name;
      EXPECT_EQ(extra[at] | extra[at + 1] << 8, AesExtraTag) << m.name;
    }
  }
  SfxWorkspace w;
};

// From a folder, and from ZIP archives whose compressed data are encrypted as they are: one of
// Info-ZIP's and one of bsdtar's, which writes a data descriptor behind each entry.
TEST_F(MakerEncryption, AesSelfExtractorsExtractByteForByteWithOtherTools) {
  w.Shell("cd tree && zip -q -r -y ../info-zip.zip . && bsdtar --format zip -cf ../bsdtar.zip .");
  Contents original = FilesIn("tree");
  for (const std::string input : {"tree", "info-zip.zip", "bsdtar.zip"}) {
    SCOPED_TRACE(input);
    std::string sfx = "sfx-" + input;
    ProgramResult made = Make(input, EncryptWithFile(), sfx);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.err, "");
    EXPECT_NE(made.out.find(", asking for a password, 3 entries encrypted with AES-256, "), std::string::npos) << made.out;
    ExpectOtherToolsExtract(sfx, Secret, original);
    // Each file's compressed data as the input had them; a link's target is in the clear anyway.
    std::map<std::string, std::string> methods = Methods(sfx), before = Methods(input);
    if (input == "tree") before = {{"readme.txt", "Deflate"}, {"data/random.bin", "Store"}, {"link", "Store"}};
    std::string prefix = input == "bsdtar.zip" ? "./" : "";
    for (const std::string name : {"readme.txt", "data/random.bin"}) EXPECT_EQ(methods[prefix + name], "AES-256 " + before[prefix + name]);
    EXPECT_EQ(methods[prefix + "link"], before[prefix + "link"]);
    ExpectAesBlocksUpFront(sfx);
    for (const ZipMember& m : ReadZipMembers(ReadFile(w.Path(sfx))))
      if (m.method == MethodAes) {
        EXPECT_EQ(m.crc, 0u) << m.name << ": AE-2 has no CRC-32 of the plain data";
      }
  }
}

TEST_F(MakerEncryption, ZipCryptoIsReadByUnzipAndTheSelfExtractorWithAWarning) {
  w.Shell("cd tree && bsdtar --format zip -cf ../bsdtar.zip .");
  for (const std::string input : {"tree", "bsdtar.zip"}) {
    SCOPED_TRACE(input);
    std::string sfx = "sfx-" + input;
    ProgramResult made = Make(input, EncryptWithFile() + " --zipcrypto", sfx);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.err.rfind("stowly-mksfx: warning: ZipCrypto is weak: ", 0), 0u) << made.err;
    EXPECT_NE(made.out.find(", 3 entries encrypted with ZipCrypto, "), std::string::npos) << made.out;
    EXPECT_TRUE(RunShell("cd '" + w.path() + "' && unzip -qq -P '" + Secret + "' '" + sfx + "' -d " + sfx + "-unzip"));
    EXPECT_EQ(FilesIn(sfx + "-unzip"), FilesIn("tree"));
    EXPECT_NE(RunCapturing("cd '" + w.path() + "' && unzip -t -P wrong '" + sfx + "'").exitCode, 0);
    SfxResult r = w.Run(w.Path(sfx), "type 402 " + Secret + "\nkey Enter\n", "/AUTO " + sfx + "-stub");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(FilesIn(sfx + "-stub"), FilesIn("tree"));
    // The password file that made it opens it.
    EXPECT_EQ(w.Run(w.Path(sfx), "", "--password-file password --target " + sfx + "-file").exitCode, 0);
    EXPECT_EQ(FilesIn(sfx + "-file"), FilesIn("tree"));
  }
}

// A file of several chunks (512 KiB each) is encrypted as its chunks are written, before its
// CRC-32 is known: with ZipCrypto it gets a data descriptor, its header checking the time's byte;
// it stays deflated where deflate saved nothing. Other tools and the self-extractor read both
// kinds.
TEST_F(MakerEncryption, FilesOfSeveralChunks) {
  w.Put("chunks/text.txt", TextSample(1500000));
  w.Put("chunks/random.bin", RandomSample(1200000));
  Contents original = FilesIn("chunks");
  for (const std::string kind : {"", " --zipcrypto"}) {
    SCOPED_TRACE(kind);
    std::string sfx = kind.empty() ? "sfx-aes" : "sfx-zipcrypto";
    ProgramResult made = Make("chunks", EncryptWithFile() + kind, sfx);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ExpectOtherToolsExtract(sfx, Secret, original);
    std::map<std::string, std::string> methods = Methods(sfx);
    EXPECT_EQ(methods["random.bin"], kind.empty() ? "AES-256 Deflate" : "ZipCrypto Deflate");
    for (const ZipMember& m : ReadZipMembers(ReadFile(w.Path(sfx))))
      EXPECT_EQ(m.flags & FlagDescriptor, kind.empty() ? 0 : FlagDescriptor) << m.name;
    SfxResult r = w.Run(w.Path(sfx), "type 402 " + Secret + "\nkey Enter\n", "/AUTO " + sfx + "-stub");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(FilesIn(sfx + "-stub"), original);
  }
}

// A folder packed with LZMA or Zstandard and encrypted: the AES extra field carries the real
// method, a file of several chunks is encrypted as it is written (with ZipCrypto behind a data
// descriptor), and 7-Zip extracts it all; bsdtar 3.6 reads neither method encrypted, not even
// in 7-Zip's own archives.
TEST_F(MakerEncryption, LzmaAndZstandardEntriesCarryTheirMethod) {
  w.Put("tree/large.txt", TextSample(1500000));
  w.Shell("rm tree/link");
  Contents original = FilesIn("tree");
  const struct {
    std::string options, sevenZip;
    uint16_t method;
  } cases[] = {
      {"--method lzma", "AES-256 LZMA:eos", MethodLzma},
      {"--method zstd -9", "AES-256 zstd", MethodZstd},
      {"--method lzma --zipcrypto", "ZipCrypto LZMA:eos", MethodLzma},
      {"--method zstd --zipcrypto", "ZipCrypto zstd", MethodZstd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ProgramResult made = Make("tree", EncryptWithFile() + " " + c.options, "sfx");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    w.Shell("rm -rf out && 7zz x -y -p'" + Secret + "' -oout sfx > /dev/null");
    EXPECT_EQ(FilesIn("out"), original);
    EXPECT_NE(RunCapturing("cd '" + w.path() + "' && 7zz t -pwrong sfx").exitCode, 0);
    std::map<std::string, std::string> methods = Methods("sfx");
    for (const std::string name : {"readme.txt", "large.txt"}) EXPECT_EQ(methods[name], c.sevenZip) << name;
    for (const ZipMember& m : ReadZipMembers(ReadFile(w.Path("sfx")))) {
      if (m.name != "readme.txt" && m.name != "large.txt") continue;
      AesExtraRecord aes{};
      uint16_t size = 0;
      const uint8_t* field = FindExtraBlock(m.extra.data(), static_cast<uint32_t>(m.extra.size()), AesExtraTag, 7, &size);
      EXPECT_EQ(m.method, field ? uint16_t{MethodAes} : c.method) << m.name;
      if (field && ReadAesExtra(field, size, aes)) {
        EXPECT_EQ(aes.method, c.method) << m.name;
      }
      bool descriptor = m.name == "large.txt" && c.options.find("zipcrypto") != std::string::npos;
      EXPECT_EQ(m.flags & FlagDescriptor, descriptor ? FlagDescriptor : 0) << m.name;
    }
  }
}

// Entries encrypted by other tools stay as they are, with or without --encrypt, beside the
// ones it encrypts; one whose password is another than the one given is named.
TEST_F(MakerEncryption, EntriesEncryptedAlreadyAreKept) {
  w.Shell("rm tree/link && cd tree && 7zz a -tzip -mem=AES128 -ppw ../aes128.zip . > /dev/null && 7zz a -tzip -mem=AES192 -ppw ../aes192.zip . "
          "> /dev/null && 7zz a -tzip -mem=AES256 -ppw ../aes256.zip . > /dev/null && bsdtar --format zip --options "
          "zip:encryption=aes256 --passphrase pw -cf ../bsdtar-aes.zip . && zip -q -r -P pw ../zipcrypto.zip .");
  w.Put("pw", ToBytesOf("pw\n"));
  Contents original = FilesIn("tree");
  for (const std::string input : {"aes128.zip", "aes192.zip", "aes256.zip", "bsdtar-aes.zip", "zipcrypto.zip"}) {
    SCOPED_TRACE(input);
    ProgramResult made = Make(input, "", "sfx-" + input);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ExpectOtherToolsExtract("sfx-" + input, "pw", original);
    ExpectAesBlocksUpFront("sfx-" + input);
    // Kept byte for byte: the same data behind each local header.
    std::vector<ZipMember> before = ReadZipMembers(ReadFile(w.Path(input))), after = ReadZipMembers(ReadFile(w.Path("sfx-" + input)));
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(before[i].data, after[i].data) << before[i].name;

    made = Make(input, EncryptWithFile("pw"), "sfx-again-" + input);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.err, "");
    ExpectOtherToolsExtract("sfx-again-" + input, "pw", original);
  }
  ProgramResult other = Make("aes256.zip", EncryptWithFile(), "sfx-other");
  EXPECT_EQ(other.exitCode, 0);
  EXPECT_NE(other.err.find("stowly-mksfx: warning: entry \"readme.txt\" was encrypted already, with another password"),
            std::string::npos) << other.err;
}

TEST_F(MakerEncryption, DamagedAesEntriesAreRefused) {
  w.Shell(std::string("python3 '") + STOWLY_TEST_SOURCE + "/e2e/odd_archives.py' .");
  const std::string damaged = " (the archive is damaged)\n";
  const std::pair<std::string, std::string> cases[] = {
      {"aes-no-extra.zip", "it is AES-encrypted (method 99) but has no AES extra field" + damaged},
      {"aes-extra-cut-off.zip", "its AES extra field is cut off" + damaged},
      {"aes-unknown-vendor.zip", "its AES extra field is of an unknown kind (vendor version 3)\n"},
      {"aes-unknown-strength.zip", "its AES strength 4 is unknown\n"},
      {"aes-bzip2.zip", "bzip2 compression is not supported by the self-extractor (only stored, deflate, LZMA and Zstandard)\n"},
      {"aes-not-encrypted.zip", "it is AES-encrypted (method 99) but not marked as encrypted" + damaged},
      {"aes-salt-cut-off.zip", "its AES salt and password verifier are cut off" + damaged},
      {"aes-code-cut-off.zip", "its AES authentication code is cut off" + damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    for (const std::string& options : {std::string(), EncryptWithFile()}) {
      ProgramResult made = Make(c.first, options);
      EXPECT_EQ(made.exitCode, 1);
      EXPECT_EQ(made.err, "stowly-mksfx: entry \"readme.txt\": " + c.second);
      EXPECT_FALSE(RunShell("test -e '" + w.Path("sfx") + "'"));
    }
  }
  // The same entry whole is taken.
  EXPECT_EQ(Make("aes-whole.zip", "").exitCode, 0);
}

TEST_F(MakerEncryption, ThePasswordIsTakenAsTheSelfExtractorTakesItAndShownNowhere) {
  w.Put("long", ToBytesOf(std::string(255, 'x') + "\n"));
  w.Put("longest", ToBytesOf(std::string(254, 'x') + "\r\n"));
  w.Put("empty", ToBytesOf("\n" + Secret + "\n"));
  w.Put("nul", ToBytesOf(Secret + std::string(1, '\0') + "\n"));
  const std::string tryHelp = "\nTry 'stowly-mksfx --help' for more information.\n";
  const struct {
    std::string options;
    int exitCode;
    std::string err;
  } cases[] = {
      {"--encrypt --password-file longest", 0, ""},
      {"--encrypt --password-file long", 1,
       "stowly-mksfx: the password from long is longer than the 254 bytes that the self-extractor takes\n"},
      {"--encrypt --password-file empty", 1, "stowly-mksfx: the password from empty is empty\n"},
      {"--encrypt --password-file nul", 1, "stowly-mksfx: the password from nul holds a NUL byte, which the self-extractor cannot take\n"},
      {"--encrypt --password-file missing", 1, "stowly-mksfx: cannot read the password file missing: No such file or directory\n"},
      {"--zipcrypto", 2, "stowly-mksfx: --password-file and --zipcrypto need --encrypt" + tryHelp},
      {"--password-file password", 2, "stowly-mksfx: --password-file and --zipcrypto need --encrypt" + tryHelp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ProgramResult made = RunCapturing("cd '" + w.path() + "' && " + BinaryPath("stowly-mksfx") + " --stub " +
                                      BinaryPath("stowly-sfx") + " " + c.options + " -o sfx tree");
    EXPECT_EQ(made.exitCode, c.exitCode);
    EXPECT_EQ(made.err, c.err);
  }
  // Without a terminal and without a file there is nobody to ask.
  ProgramResult alone = RunCapturing("setsid -w " + BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") +
                                     " --encrypt -o '" + w.Path("sfx-alone") + "' '" + w.Path("tree") + "' < /dev/null");
  EXPECT_EQ(alone.exitCode, 1);
  EXPECT_EQ(alone.err.rfind("stowly-mksfx: --encrypt needs a password: give --password-file FILE", 0), 0u) << alone.err;
  // From standard input; the password is in no file but the keys of the archive.
  ASSERT_EQ(RunCapturing("cd '" + w.path() + "' && " + BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") +
                         " --encrypt --password-file - -o sfx-stdin tree < password").exitCode, 0);
  ExpectOtherToolsExtract("sfx-stdin", Secret, FilesIn("tree"));
  Bytes made = ReadFile(w.Path("sfx-stdin"));
  EXPECT_EQ(std::search(made.begin(), made.end(), Secret.begin(), Secret.end()), made.end());
}

// The prompt in a real terminal: asked twice without echo; Ctrl+C gives the terminal its echo back.
class MakerPrompt : public MakerEncryption {
 protected:
  void SetUp() override {
    MakerEncryption::SetUp();
    if (IsSkipped()) return;
    if (!ToolAvailable("tmux")) GTEST_SKIP() << "tmux is not installed (the test command installs it)";
    socket_ = "stowly-test-" + std::to_string(getpid());
  }
  void TearDown() override { RunShell(Tmux("kill-server") + " 2>/dev/null"); }
  std::string Tmux(const std::string& command) { return "tmux -L " + socket_ + " " + command; }
  // The maker in a pane; its exit code in "code" and the terminal's modes in "modes" after it
  // (the shell's trap lets it go on when Ctrl+C has ended the maker).
  void StartMaker(const std::string& output) {
    std::string inner = "trap : INT; cd '" + w.path() + "' && " + BinaryPath("stowly-mksfx") + " --stub " +
                        BinaryPath("stowly-sfx") + " --encrypt -o " + output + " tree; echo \\$? > code; stty -a > modes; sleep 5";
    ASSERT_TRUE(RunShell(Tmux("new-session -d -s t -x 250 -y 30 \"" + inner + "\"")));
  }
  std::string Screen() {
    RunShell(Tmux("capture-pane -t t -p") + " > '" + w.Path("screen") + "'");
    Bytes b = ReadFile(w.Path("screen"));
    return std::string(b.begin(), b.end());
  }
  bool Shows(const std::string& text) {
    for (int i = 0; i < 200; i++, usleep(50000))
      if (Screen().find(text) != std::string::npos) return true;
    return false;
  }
  void Type(const std::string& text) { RunShell(Tmux("send-keys -t t -l '" + text + "'") + " && " + Tmux("send-keys -t t Enter")); }
  std::string Finished() {
    for (int i = 0; i < 200 && !RunShell("test -s '" + w.Path("modes") + "'"); i++) usleep(50000);
    Bytes code = ReadFile(w.Path("code"));
    return std::string(code.begin(), code.end());
  }
  // No process shows the password among its arguments or its environment.
  void ExpectInNoProcess(const std::string& password) {
    for (const auto& process : std::filesystem::directory_iterator("/proc"))
      for (const char* part : {"/cmdline", "/environ"}) {
        Bytes seen;
        try {
          seen = ReadFile(process.path().string() + part);
        } catch (const std::exception&) {
          continue;  // gone, or not ours to read
        }
        EXPECT_EQ(std::search(seen.begin(), seen.end(), password.begin(), password.end()), seen.end()) << process.path();
      }
  }
  std::string socket_;
};

TEST_F(MakerPrompt, AskedTwiceWithoutEcho) {
  const std::string typed = "Tipp 4 mich";
  StartMaker("sfx");
  ASSERT_TRUE(Shows("Enter password:"));
  Type(typed);
  ASSERT_TRUE(Shows("Verify password:"));
  ExpectInNoProcess(typed);
  Type(typed);
  EXPECT_EQ(Finished(), "0\n");
  std::string screen = Screen();
  EXPECT_EQ(screen.find(typed), std::string::npos) << screen;
  EXPECT_NE(screen.find("3 entries encrypted with AES-256"), std::string::npos) << screen;
  ExpectOtherToolsExtract("sfx", typed, FilesIn("tree"));
}

TEST_F(MakerPrompt, TwoDifferentPasswordsAreRefusedAndCtrlCGivesTheEchoBack) {
  StartMaker("sfx");
  ASSERT_TRUE(Shows("Enter password:"));
  Type("eins");
  ASSERT_TRUE(Shows("Verify password:"));
  Type("zwei");
  EXPECT_EQ(Finished(), "1\n");
  std::string screen = Screen();
  EXPECT_NE(screen.find("stowly-mksfx: the two passwords differ"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("eins"), std::string::npos) << screen;
  EXPECT_FALSE(RunShell("test -e '" + w.Path("sfx") + "'"));
  RunShell(Tmux("kill-server") + " 2>/dev/null; rm -f '" + w.Path("code") + "' '" + w.Path("modes") + "'");

  // A server of its own: the one just killed may still hold its socket while it goes.
  socket_ += "-again";
  StartMaker("sfx");
  ASSERT_TRUE(Shows("Enter password:"));
  RunShell(Tmux("send-keys -t t C-c"));
  EXPECT_EQ(Finished(), "130\n");
  Bytes modes = ReadFile(w.Path("modes"));
  EXPECT_NE(std::string(modes.begin(), modes.end()).find(" echo "), std::string::npos);
  EXPECT_FALSE(RunShell("test -e '" + w.Path("sfx") + "'"));
}
}  // namespace
