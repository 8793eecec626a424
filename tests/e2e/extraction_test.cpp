// Runs over real archives: the tree written, the prompts, the failures and where they stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "codecs/crc32.h"
#include "codecs/zipcrypt.h"
#include "support/deflate_streams.h"
#include "support/self_extractor_run.h"

namespace {
// Message boxes appear in the transcript as one line: title, icon, buttons, text, then the answer
// after "->". Tests append the rest to this prefix and look for a full line with Has, or for the
// lines of one icon or question with Lines.
const std::string Box = "box Stowly Self-Extractor | ";

// Reads a little-endian number from its top byte down: the bytes 34 12 at width 2 give 0x1234. The
// result holds at most four bytes, and b.at throws when a field would lie past the end of a short
// archive.
uint32_t Le(const Bytes& b, size_t at, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | b.at(at + i);
  return v;
}

// A wrong password passes the one-byte check of a random header once in 256 times: pick one
// that fails it for the archive's first entry, whichever of the two check bytes a reader takes.
std::string PasswordFailingTheCheck(const Bytes& zip) {
  BuildCrcTable();  // the keys are updated through it: without it every candidate decrypts alike
  // The encryption header is the 12 bytes in front of an entry's data; its last byte, once
  // decrypted, is what a reader checks the password against.
  uint8_t header[12];
  // The local header has 30 fixed bytes, then the name and the extra field, whose lengths stand at
  // 26 and 28. A name of 10 bytes and an extra field of 28 put the encryption header at 68. The
  // offsets are counted from 0, so the archive must begin with its first entry.
  std::copy_n(zip.begin() + 30 + Le(zip, 26, 2) + Le(zip, 28, 2), 12, header);
  // The check byte is the top byte of the CRC (0x12 for 0x12345678) or, where the CRC follows the
  // data in a descriptor, the high byte of the MS-DOS time.
  uint8_t byCrc = Le(zip, 14, 4) >> 24, byTime = Le(zip, 10, 2) >> 8;
  // The loop needs no bound: a candidate matches one of the two bytes by chance about twice in 256
  // times, so the first or second nearly always serves.
  for (int n = 0;; ++n) {
    std::string candidate = "falsch" + std::to_string(n);
    InitKeys(candidate.c_str());
    uint8_t plain[12];
    // Decryption works in place and moves the keys on, so each candidate starts with keys set anew
    // and an untouched copy of the header.
    std::copy_n(header, 12, plain);
    DecryptBytes(plain, 12);
    if (plain[11] != byCrc && plain[11] != byTime) return candidate;
  }
}

// Each test gets its own workspace with the same small tree under content, packs what it needs of
// it, builds a self-extractor with Make and drives that with a script of clicks, keys and box
// answers.
class Extraction : public ::testing::Test {
 protected:
  // Four files in three folders, one of them empty, and a folder with nothing in it. The success
  // boxes count files alone, so the whole tree gives "4 Dateien".
  void SetUp() override {
    w.Put("content/readme.txt", TextSample(40000));
    w.Put("content/empty.txt", {});
    w.Put("content/data/random.bin", RandomSample(70000));
    w.Put("content/data/deep/table.bin", BinarySample(9000));
    // Even seconds: MS-DOS times count in steps of two.
    w.Shell("mkdir -p content/emptyfolder && find content -exec touch -d '2001-02-03 04:05:06' {} +");
  }
  SfxWorkspace w;
};

// The same tree is packed by different writers, and the result is compared with what unzip makes
// of the same archive, not with content, so a writer's own choices do not matter.
TEST_F(Extraction, TreesFromRealToolsMatchUnzip) {
  w.Shell("cd content && zip -q -r ../zip.zip .");
  // With -fd the sizes and checksums follow the data in descriptors, so they cannot be taken from
  // the local header beforehand.
  w.Shell("cd content && zip -q -r -fd ../zipfd.zip .");
  w.Shell("cd content && 7zz a -tzip -mm=Deflate ../7z.zip . > /dev/null");
  w.Shell("cd content && bsdtar --format zip -cf ../bsdtar.zip .");
  w.Shell("cd content && zip -q -r -0 ../stored.zip .");
  for (const char* zip : {"zip.zip", "zipfd.zip", "7z.zip", "bsdtar.zip", "stored.zip"}) {
    SCOPED_TRACE(zip);
    std::string out = std::string("out-") + zip;
    SfxResult r = w.Run(w.Make(zip, "--folder " + out), "click 1\nbox ok\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.Has(Box + "none | ok | 4 Dateien erfolgreich mit Unzip entpackt -> ok"));
    Tree reference = UnzipReference(w, w.Path(zip));
    EXPECT_TRUE(w.Files(out) == reference);
    // Two empty trees would be equal too; a name known to be in the archive rules that out.
    EXPECT_EQ(w.Files(out).count("readme.txt"), 1u);
  }
}

TEST_F(Extraction, NamesLandBelowTheFolderOrAreSkipped) {
  w.PythonZip("names.zip", {{"'/lead.txt'", "'1'"},
                          {"'//double.txt'", "'2'"},
                          {"'../escape.txt'", "'3'"},
                          {"'a/../../escape2.txt'", "'4'"},
                          {"'back\\\\slash\\\\x.txt'", "'5'"},
                          {"'docs/'", "''"},
                          {"'docs/a.txt'", "'6'"},
                          {"'Gr\\u00fc\\u00dfe.txt'", "'7'"}});
  SfxResult r = w.Run(w.Make("names.zip", "--folder target"), "click 1\nbox ok\n");
  // On Windows "//double.txt" begins as \\server\ does: it is refused (windows_test.cpp).
  bool windows = ForWindows();
  EXPECT_EQ(r.exitCode, windows ? 2 : 0);
  Tree t = w.Files("target");
  EXPECT_EQ(t.count("lead.txt"), 1u);
  EXPECT_EQ(t.count("double.txt"), windows ? 0u : 1u);
  EXPECT_EQ(t.count("back/slash/x.txt"), 1u);
  EXPECT_EQ(t.count("docs/a.txt"), 1u);
  EXPECT_EQ(t.count("Grüße.txt"), 1u);
  EXPECT_EQ(t.size(), windows ? 4u : 5u);
  EXPECT_FALSE(access(w.Path("escape.txt").c_str(), F_OK) == 0);
  EXPECT_FALSE(access(w.Path("escape2.txt").c_str(), F_OK) == 0);
  EXPECT_TRUE(r.Has(Box + "none | ok | " + (windows ? "4" : "5") + " Dateien erfolgreich mit Unzip entpackt -> ok"));
}

TEST_F(Extraction, ADriveLikePrefixIsAnOrdinaryFolder) {
  w.PythonZip("drive.zip", {{"'a.txt'", "'a'"}});
  SfxResult r = w.Run(w.Make("drive.zip", "--folder 'C:\\TEMP\\X'"), "click 1\nbox ok\n");
  EXPECT_EQ(r.exitCode, 0);
  // The backslashes of the option become separators, and "C:" is made as a folder below the
  // working directory.
  EXPECT_EQ(ReadFile(w.Path("C:/TEMP/X/a.txt")), ToBytesOf("a"));
}

TEST_F(Extraction, AnEmptyNameCannotBeCreated) {
  w.PythonZip("noname.zip", {{"zipfile.ZipInfo('')", "'data'"}});
  SfxResult r = w.Run(w.Make("noname.zip", "--folder empty"), "click 1\n");
  EXPECT_EQ(r.exitCode, 2);
  // With no name the path is the folder itself, "empty/". It must not be taken for an existing
  // file the user could agree to overwrite.
  EXPECT_TRUE(r.Lines(Box + "none | yesnocancel").empty());
  EXPECT_TRUE(r.Has(Box + "stop | ok | Ausgabe-Datei kann nicht erstellt werden: empty/\\n\\nGrund: Zugriff verweigert. -> ok"));
}

TEST_F(Extraction, Cp850NamesBecomeTheRightUtf8) {
  // Info-ZIP stores names as they are; a name in code page 850 is written by hand.
  w.Put("c/x.txt", ToBytesOf("x"));
  w.Shell("cd c && zip -q ../cp850.zip x.txt");
  Bytes zip = ReadFile(w.Path("cp850.zip"));
  // The name stands in the local header and again in the central directory, and both are changed.
  // One byte replaces one byte, so the stored name lengths and offsets still hold.
  for (size_t i = 0; i + 5 <= zip.size(); i++)
    if (std::string(zip.begin() + i, zip.begin() + i + 5) == "x.txt") zip[i] = static_cast<uint8_t>(0x84);  // ä
  WriteFile(w.Path("cp850.zip"), zip);
  SfxResult r = w.Run(w.Make("cp850.zip", "--folder t850"), "click 1\nbox ok\n");
  EXPECT_EQ(w.Files("t850").count("ä.txt"), 1u);
}

// One host name serves the question, the folders, the temporary and the rename: "░" (0xB0) has
// no place in code page 1252, and "Ã¤" (0xC7 0xCF) is there the bytes of UTF-8 "ä".
TEST_F(Extraction, Cp850NamesAreAskedAboutMadeAndWrittenUnderOneName) {
  w.PythonZip("odd.zip", {{"'reportX.txt'", "'new'"}, {"'dXY/f.txt'", "'f'"}, {"'seenZ.txt'", "'seen'"}});
  Bytes zip = ReadFile(w.Path("odd.zip"));
  // Each replacement is as long as its ASCII placeholder (11, 9 and 11 or 9 bytes), so the archive
  // can be patched without touching its lengths or offsets.
  const std::pair<std::string, Bytes> names[] = {
      {"reportX.txt", {'r', 'e', 'p', 'o', 'r', 't', 0xB0, '.', 't', 'x', 't'}},
      {"dXY/f.txt", {'d', 0xC7, 0xCF, '/', 'f', '.', 't', 'x', 't'}},
      {"seenZ.txt", {'s', 'e', 'e', 'n', 0xB0, '.', 't', 'x', 't'}}};
  for (const auto& [ascii, cp850] : names)
    for (size_t i = 0; i + ascii.size() <= zip.size(); i++)
      if (std::equal(ascii.begin(), ascii.end(), zip.begin() + i)) std::copy(cp850.begin(), cp850.end(), zip.begin() + i);
  WriteFile(w.Path("odd.zip"), zip);
  // This is the name that "report░.txt" would get by way of code page 1252. A run that looked up
  // or wrote the converted name would ask about this file or replace it.
  w.Put("odd/report?.txt", ToBytesOf("old"));
  w.Put("odd/seen░.txt", ToBytesOf("old"));
  SfxResult r = w.Run(w.Make("odd.zip", "--folder odd"), "click 1\nbox yes\nbox ok\n");
  EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(r.transcript);
  // One question, for seen░.txt, which does exist; report░.txt is new and must be made without
  // asking.
  ASSERT_EQ(r.Lines(Box + "none | yesnocancel").size(), 1u);
  // Shown in code page 1252, which has no "░".
  EXPECT_EQ(r.Lines(Box + "none | yesnocancel")[0], Box + "none | yesnocancel | Datei odd/seen?.txt ist bereits vorhanden. Überschreiben ? -> yes");
  Tree t = w.Files("odd");
  EXPECT_EQ(t["report?.txt"].contents, ToBytesOf("old"));
  EXPECT_EQ(t["report░.txt"].contents, ToBytesOf("new"));
  EXPECT_EQ(t["dÃ¤/f.txt"].contents, ToBytesOf("f"));
  EXPECT_EQ(t["seen░.txt"].contents, ToBytesOf("seen"));
  // The two files put there before and the two new ones, and no fifth under a differently
  // converted name.
  EXPECT_EQ(t.size(), 4u);
}

// The temporary beside a file takes more room than the file's own name: paths of 259 bytes,
// as the maker lets through, are written all the same.
TEST_F(Extraction, PathsOfTheLongestLengthAreWritten) {
  // The first path is 250 + 1 + 8 = 259 bytes, with the length in the target folder. The second is
  // 2 + 247 + 2 = 251, with the length in a folder from the archive. Both long parts stay below
  // the 255 bytes Linux file systems commonly allow for one name.
  std::string longFolder(250, 'f'), deepName = std::string(247, 'd') + "/x";
  w.PythonZip("short-name.zip", {{"'abcdefgh'", "'1'"}});
  w.PythonZip("deep-name.zip", {{"'" + deepName + "'", "'2'"}});
  SfxResult a = w.Run(w.Make("short-name.zip", "--folder " + longFolder, "sfx-a"), "click 1\nbox ok\n");
  EXPECT_EQ(a.exitCode, 0) << ::testing::PrintToString(a.transcript);
  EXPECT_EQ(ReadFile(w.Path(longFolder + "/abcdefgh")), ToBytesOf("1"));
  SfxResult b = w.Run(w.Make("deep-name.zip", "--folder t", "sfx-b"), "click 1\nbox ok\n");
  EXPECT_EQ(b.exitCode, 0) << ::testing::PrintToString(b.transcript);
  EXPECT_EQ(ReadFile(w.Path("t/" + deepName)), ToBytesOf("2"));
}

TEST_F(Extraction, AChecksumMismatchStopsTheRunAndLeavesNoFile) {
  w.Shell("cd content && zip -q -0 ../one.zip readme.txt");
  // The finished program is altered below, so its self-check is switched off to let the run get as
  // far as the entry.
  std::string sfx = w.Make("one.zip", "--folder crc --no-self-check");
  Bytes file = ReadFile(sfx);
  // Counted from the end: 22 bytes of end record, 100 to cover the one directory entry (46 bytes,
  // the name and extra fields), then 200 more into the 40000 stored bytes. Stored data has no
  // structure to break, so the flipped byte shows up in the checksum alone.
  file[file.size() - 22 - 100 - 200] ^= 0xFF;  // a byte of the stored data
  WriteFile(sfx, file);
  SfxResult r = w.Run(sfx, "click 1\n");
  EXPECT_EQ(r.exitCode, 2);
  ASSERT_EQ(r.Lines(Box + "stop").size(), 1u);
  EXPECT_NE(r.Lines(Box + "stop")[0].find("ZIP beschädigt: Datei crc/readme.txt: Fehlerhafte Prüfsumme "), std::string::npos);
  EXPECT_TRUE(r.Has("status Unzip-Vorgang abgebrochen"));
  EXPECT_TRUE(w.Files("crc").empty());
}

// The maker refuses such entries; a method changed behind its back still fails cleanly.
TEST_F(Extraction, AnUnsupportedMethodNamesTheEntryAndLeavesNoFile) {
  w.Shell("cd content && zip -q -0 ../stored.zip readme.txt");
  std::string sfx = w.Make("stored.zip", "--folder method --no-self-check");
  // The method is the two-byte field at offset 8 of the local header. The central directory still
  // says stored, so the error shows that the local value is heeded.
  PatchFirstLocalHeader(sfx, 8, {12, 0});  // bzip2
  SfxResult r = w.Run(sfx, "click 1\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.Has(Box + "stop | ok | Nicht unterstützte Kompressionsmethode: method/readme.txt -> ok"));
  EXPECT_TRUE(w.Files("method").empty());
}

TEST_F(Extraction, OverwritePrompts) {
  w.Shell("cd content && zip -q -r ../all.zip .");
  std::string sfx = w.Make("all.zip", "--folder over");
  // Two of the four files exist beforehand, so a run asks twice, and answering No to both leaves
  // two to count.
  w.Put("over/readme.txt", ToBytesOf("old"));
  w.Put("over/empty.txt", ToBytesOf("old"));
  std::string question = Box + "none | yesnocancel | Datei over/";
  // No keeps the old file and counts nothing.
  SfxResult no = w.Run(sfx, "click 1\nbox no\nbox no\nbox ok\n");
  EXPECT_EQ(no.exitCode, 0);
  EXPECT_EQ(w.Files("over")["readme.txt"].contents, ToBytesOf("old"));
  EXPECT_TRUE(no.Has(Box + "none | ok | 2 Dateien erfolgreich mit Unzip entpackt -> ok"));
  EXPECT_EQ(no.Lines(question).size(), 2u);
  EXPECT_NE(no.Lines(question)[0].find(" ist bereits vorhanden. Überschreiben ? -> no"), std::string::npos);
  // Cancel ends the run without an error box.
  SfxResult cancel = w.Run(sfx, "click 1\nbox cancel\n");
  // Stopping by the user's choice gives exit code 1, while failures such as a bad checksum give 2.
  EXPECT_EQ(cancel.exitCode, 1);
  EXPECT_TRUE(cancel.Lines(Box + "stop").empty());
  EXPECT_TRUE(cancel.Has("status Unzip-Vorgang abgebrochen"));
  // Yes replaces; the check box replaces without asking.
  SfxResult yes = w.Run(sfx, "click 1\nbox yes\nbox yes\nbox ok\n");
  EXPECT_EQ(w.Files("over")["readme.txt"].contents.size(), 40000u);
  w.Put("over/readme.txt", ToBytesOf("old"));
  // Control 102 is the overwrite check box and must be clicked before button 1 starts the run.
  SfxResult overwrite = w.Run(sfx, "click 102\nclick 1\nbox ok\n");
  EXPECT_TRUE(overwrite.Lines(question).empty());
  EXPECT_EQ(w.Files("over")["readme.txt"].contents.size(), 40000u);
}

TEST_F(Extraction, TheStubsOwnFileIsAnnouncedAndSkipped) {
  std::string self = ForWindows() ? "sfx.exe" : "sfx";
  w.Put("self/" + self, ToBytesOf("not the real one"));
  w.Put("self/other.txt", ToBytesOf("other"));
  w.Shell("cd self && zip -q ../self.zip " + self + " other.txt");
  std::string sfx = w.Make("self.zip", "--folder . --overwrite");
  SfxResult r = w.Run(sfx, "click 1\nbox ok *wird vom System verwendet*\nbox ok\n");
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_EQ(r.Lines(Box + "none | okcancel").size(), 1u);
  EXPECT_NE(ReadFile(sfx).size(), 16u);  // the running file is untouched
  EXPECT_EQ(ReadFile(w.Path("other.txt")), ToBytesOf("other"));
}

// A file size limit stands in for a full disk: the writes past it fail, with SIGXFSZ ignored.
TEST_F(Extraction, AFullDiskIsReported) {
  w.Shell("cd content && zip -q ../big.zip data/random.bin");
  // The program is built before the limit is set, as it holds 70000 random bytes and would itself
  // exceed 32768.
  std::string sfx = w.Make("big.zip", "--folder full --overwrite");
  struct rlimit before, limit = {32768, 32768};
  getrlimit(RLIMIT_FSIZE, &before);
  // An ignored signal stays ignored across fork and exec, as the limit is inherited too. The
  // program's write then returns an error it can report, instead of the signal killing it.
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  SfxResult r = w.Run(sfx, "click 1\n");
  // Limit and signal belong to the test process as well, so they are put back before it goes on to
  // other work.
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.Has(Box + "stop | ok | Fehler beim Schreiben von full/data/random.bin. Mögliche Ursache: Datenträger voll.\\n\\nGrund: Datenträger voll. -> ok"));
  EXPECT_TRUE(w.Files("full").empty());
}

TEST_F(Extraction, ShortNameRulesWithoutLongNames) {
  w.PythonZip("short.zip", {{"'My File+1.txt'", "'x'"}, {"'dir name/a;b.txt'", "'y'"}});
  SfxResult r = w.Run(w.Make("short.zip", "--folder short"), "click 1\nbox ok\n", "", "STOWLY_SYSTEM=win31");
  EXPECT_EQ(r.exitCode, 0);
  Tree t = w.Files("short");
  // Spaces and signs such as "+" and ";" become underscores, but the name is not cut to eight
  // characters: "My_File_1" keeps its nine.
  EXPECT_EQ(t.count("My_File_1.txt"), 1u);
  EXPECT_EQ(t.count("dir_name/a_b.txt"), 1u);
  SfxResult longNames = w.Run(w.Make("short.zip", "--folder long", "sfx2"), "click 1\nbox ok\n", "", "STOWLY_SYSTEM=nt");
  EXPECT_EQ(w.Files("long").count("My File+1.txt"), 1u);
}

TEST_F(Extraction, AKeyDuringARunAsksWhetherToStop) {
  // Three MiB keep the run busy long enough for the key to arrive while this entry is being
  // written; z-after.txt comes later in the archive and shows whether the run went on.
  w.Put("big/large.bin", RandomSample(3 << 20));
  w.Put("big/z-after.txt", ToBytesOf("after"));
  w.Shell("cd big && zip -q -0 ../large.zip large.bin z-after.txt");
  std::string sfx = w.Make("large.zip", "--folder stop");
  SfxResult yes = w.Run(sfx, "click 1\nwait 20\nkey Space\nbox yes Unzip-Vorgang abbrechen ?\n");
  EXPECT_EQ(yes.exitCode, 1);
  EXPECT_TRUE(yes.Has(Box + "question | yesno | Unzip-Vorgang abbrechen ? -> yes"));
  EXPECT_TRUE(yes.Has("status Unzip-Vorgang abgebrochen"));
  EXPECT_TRUE(w.Files("stop").empty());  // not even the part of large.bin written before
  SfxResult no = w.Run(sfx, "click 102\nclick 1\nwait 20\nkey Space\nbox no\nbox ok\n");
  EXPECT_EQ(no.exitCode, 0);
  EXPECT_EQ(w.Files("stop")["large.bin"].contents.size(), 3u << 20);
}

TEST_F(Extraction, EncryptedArchives) {
  w.Shell("cd content && zip -q -e -P 'Geheim 7' ../zipcrypto.zip readme.txt data/random.bin");
  // Writing to a pipe, zip cannot go back to fill in the local header, so checksum and sizes
  // follow the data. The three archives thus cover different ways of choosing the check byte.
  w.Shell("cd content && zip -q -e -P 'Geheim 7' - readme.txt data/random.bin > ../piped.zip");
  w.Shell("cd content && 7zz a -tzip -mem=ZipCrypto -p'Geheim 7' ../7zcrypto.zip readme.txt data/random.bin > /dev/null");
  for (const char* zip : {"zipcrypto.zip", "piped.zip", "7zcrypto.zip"}) {
    SCOPED_TRACE(zip);
    std::string out = std::string("enc-") + zip;
    std::string sfx = w.Make(zip, "--folder " + out, std::string("sfx-") + zip);
    SfxResult right = w.Run(sfx, "click 1\ntype 402 Geheim 7\nkey Enter\nbox ok\n");
    EXPECT_EQ(right.exitCode, 0);
    // One dialog serves both encrypted entries.
    EXPECT_EQ(right.Lines("dialog Stowly Self-Extractor - Kennwort").size(), 1u);
    EXPECT_TRUE(w.Files(out) == UnzipReference(w, w.Path(zip), "Geheim 7"));
    for (const std::string& line : right.transcript) EXPECT_EQ(line.find("Geheim"), std::string::npos) << line;
    std::string wrongPassword = PasswordFailingTheCheck(ReadFile(w.Path(zip)));
    // The files of the first run are still there, so overwriting is ticked to keep questions out
    // of the script. A password that passed the one-byte check would end in a checksum error
    // instead of this box.
    SfxResult wrong = w.Run(sfx, "click 102\nclick 1\ntype 402 " + wrongPassword + "\nclick 1\n");
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.Has(Box + "stop | ok | Falsches Kennwort angegeben -> ok"));
  }
}

// Entries ahead of the one being extracted are read and decrypted early; a plain entry between
// them, one the user declines to overwrite and one of several chunks change nothing.
TEST_F(Extraction, EncryptedEntriesBehindPlainAndSkippedOnes) {
  w.Put("content/large.bin", RandomSample(200000));
  // Each zip call appends to the archive, giving the order readme.txt, table.bin (plain),
  // random.bin, empty.txt, large.bin, readme.copy. The last entry comes out right only if the keys
  // are still correct after the declined and the large one.
  w.Shell("cd content && zip -q -e -P pw ../mixed.zip readme.txt && zip -q ../mixed.zip data/deep/table.bin"
          " && zip -q -e -P pw ../mixed.zip data/random.bin empty.txt large.bin && cp readme.txt readme.copy"
          " && zip -q -e -P pw ../mixed.zip readme.copy");
  std::string sfx = w.Make("mixed.zip", "--folder mixed");
  w.Put("mixed/data/random.bin", ToBytesOf("keep"));
  SfxResult r = w.Run(sfx, "click 1\ntype 402 pw\nkey Enter\nbox no *random.bin*\nbox ok\n");
  EXPECT_EQ(r.exitCode, 0);
  auto files = w.Files("mixed");
  EXPECT_EQ(files["data/random.bin"].contents, ToBytesOf("keep"));
  for (const char* name : {"readme.txt", "data/deep/table.bin", "empty.txt", "large.bin", "readme.copy"})
    EXPECT_EQ(files[name].contents, ReadFile(w.Path(std::string("content/") + name))) << name;
}

TEST_F(Extraction, AnEncryptedEntryInAnUnmarkedArchiveNeedsAPasswordUnlessSkipped) {
  w.Shell("cd content && zip -q -e -P pw ../enc.zip readme.txt");
  std::string sfx = w.Make("enc.zip", "--folder unmarked --no-self-check");
  Bytes file = ReadFile(sfx);
  size_t block = std::search(file.begin(), file.end(), std::begin("QDX\x01sfx\x02"), std::end("QDX\x01sfx\x02") - 1) - file.begin();
  file[block + 29] &= ~0x01;  // PasswordRequired off
  WriteFile(sfx, file);
  // The entry is still encrypted, but with the flag cleared no dialog opens, so the run reaches it
  // without a password and stops there.
  SfxResult none = w.Run(sfx, "click 1\n");
  EXPECT_TRUE(none.Lines("dialog Stowly Self-Extractor - Kennwort").empty());
  EXPECT_TRUE(none.Has(Box + "stop | ok | Kein Kennwort angegeben -> ok"));
  w.Put("unmarked/readme.txt", ToBytesOf("keep"));
  // The question about the existing file comes before the password is needed: a declined entry is
  // passed over and the run succeeds.
  SfxResult skipped = w.Run(sfx, "click 1\nbox no\nbox ok\n");
  EXPECT_EQ(skipped.exitCode, 0);
  EXPECT_EQ(w.Files("unmarked")["readme.txt"].contents, ToBytesOf("keep"));
}
}  // namespace
