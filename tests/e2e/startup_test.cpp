// The stub finds itself: self-check, header block, end record, start-up message; the maker.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "support/self_extractor_run.h"

namespace {
// A transcript line for a box holds its title, icon, buttons and text, then the answer given after
// the arrow. The refusal test compares this line whole, so a change to wording, icon or answer
// makes it fail.
const std::string HeaderInvalidBox =
    "box Stowly Self-Extractor | stop | ok | Stowly Self-Extractor-Dateikopf ungültig. Mögliche Ursache: Fehlerhafter "
    "Datenträger oder Dateiübertragungsfehler. -> ok";

// Each test gets its own workspace with a small archive, has the maker wrap it, often edits bytes
// of the result, and then runs it by script. Find, Field and FlipByte do the byte work; offsets
// given to Field count from the eight-byte marker, not from the start of the file.
class Startup : public ::testing::Test {
 protected:
  // The two files are what the later counts of 2 stand for; the folder entry that zip -r adds for
  // sub is not counted.
  void SetUp() override {
    w.Put("content/hello.txt", ToBytesOf("Hallo Welt\n"));
    w.Put("content/sub/data.bin", Bytes(5000, 7));
    w.Shell("cd content && zip -q -r ../archive.zip .");
  }
  // Returns the first match as an offset from the start of the file. A miss records a failure
  // without stopping the test and yields the file's size, which FlipByte's bounds-checked access
  // then rejects with an exception.
  size_t Find(const Bytes& file, const std::string& what) {
    auto at = std::search(file.begin(), file.end(), what.begin(), what.end());
    EXPECT_NE(at, file.end()) << what;
    return static_cast<size_t>(at - file.begin());
  }
  // Changes only the lowest bit, so the byte is certain to differ and the file keeps its length
  // and all its offsets.
  void FlipByte(const std::string& path, size_t at) {
    Bytes file = ReadFile(path);
    file.at(at) ^= 0x01;
    WriteFile(path, file);
  }
  // Reads four bytes in the host's byte order from the first marker on. The tests use 8 for the
  // self-check's CRC, 12 for where the archive begins and 16 for where the header block lies, the
  // last two counted from the start of the file.
  uint32_t Field(const Bytes& file, size_t offset) {
    size_t block = Find(file, std::string("QDX\x01sfx\x02", 8));
    uint32_t v;
    std::memcpy(&v, file.data() + block + offset, 4);
    return v;
  }
  SfxWorkspace w;
};

TEST_F(Startup, AnyChangedByteInFrontOfTheArchiveIsRefused) {
  std::string sfx = w.Make("archive.zip", "--folder out");
  Bytes file = ReadFile(sfx);
  size_t marker = Find(file, std::string("QDX\x01sfx\x02", 8));
  // Three separate regions in front of the archive: text the compiler left in the stub, the fields
  // behind the marker, and the header block. The last is found through its own field, so it needs
  // no marker added.
  size_t places[] = {Find(file, "GCC: ("), marker + 28 /* Flags */, Field(file, 16) + 2 /* in the header block */};
  for (size_t at : places) {
    std::string copy = w.Path("changed");
    // The copy is written afresh from the intact bytes each time, so exactly one byte is wrong per
    // run.
    WriteFile(copy, file);
    FlipByte(copy, at);
    RunShell("chmod +x '" + copy + "'");
    // The script answers no box, yet the expected line ends in "-> ok". The click is never used
    // either, since the refusal comes before any dialog.
    SfxResult r = w.Run(copy, "click 1\n");
    EXPECT_EQ(r.exitCode, 2) << at;
    ASSERT_FALSE(r.transcript.empty());
    EXPECT_EQ(r.transcript[0], HeaderInvalidBox) << at;
    EXPECT_TRUE(r.Lines("dialog").empty()) << at;
  }
}

TEST_F(Startup, WithoutTheSelfCheckAChangedPrefixIsAccepted) {
  std::string sfx = w.Make("archive.zip", "--folder out --no-self-check");
  // A zero in the CRC field is how the file says that no self-check is wanted; the flipped byte
  // below would otherwise be refused as in the test above.
  EXPECT_EQ(Field(ReadFile(sfx), 8), 0u);
  FlipByte(sfx, Find(ReadFile(sfx), "GCC: ("));
  SfxResult r = w.Run(sfx, "click 1\nbox ok\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(w.Files("out").size(), 2u);
}

TEST_F(Startup, CaptionsAndTheStartupMessage) {
  struct Case {
    const char* options;
    const char* dialogLine;
  } cases[] = {
      {"", "dialog Stowly Self-Extractor [sfx]"},
      {"--caption ''", "dialog Setup"},
      {"--caption 'Mein Programm'", "dialog Mein Programm"},
  };
  for (const Case& c : cases) {
    // The script is empty because only the dialog's opening line matters. Leaving the option out
    // and giving an empty caption are different cases: the first shows the default title with the
    // name, the second "Setup".
    SfxResult r = w.Run(w.Make("archive.zip", std::string("--folder out ") + c.options), "");
    EXPECT_EQ(r.Lines("dialog"), std::vector<std::string>{c.dialogLine}) << c.options;
  }
  SfxResult r = w.Run(w.Make("archive.zip", "--message 'Willkommen, Grüße'"), "box ok\nkey Escape\n");
  ASSERT_GE(r.transcript.size(), 2u);
  EXPECT_EQ(r.transcript[0], "box Stowly Self-Extractor | none | ok | Willkommen, Grüße -> ok");
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(r.transcript[1].rfind("dialog", 0), 0u);
}

TEST_F(Startup, TheLongNameWarningComesAfterTheMessageAndBeforeTheDialog) {
  std::string sfx = w.Make("archive.zip", "--folder out --message Hinweis --warn-no-long-names");
  const std::string warning = "box Stowly Self-Extractor | question | yesno | Diese Datei sollte nur unter Windows 95";
  SfxResult declined = w.Run(sfx, "box ok\nbox no\n", "", "STOWLY_SYSTEM=win31");
  EXPECT_EQ(declined.exitCode, 1);
  // Three lines are required before the second is indexed; the last of them is not a dialog, as
  // the check below shows.
  ASSERT_EQ(declined.transcript.size(), 3u);
  EXPECT_EQ(declined.transcript[0], "box Stowly Self-Extractor | none | ok | Hinweis -> ok");
  EXPECT_EQ(declined.transcript[1].rfind(warning, 0), 0u);
  EXPECT_TRUE(declined.Lines("dialog").empty());
  SfxResult accepted = w.Run(sfx, "box ok\nbox yes\nkey Escape\n", "", "STOWLY_SYSTEM=win31");
  EXPECT_EQ(accepted.Lines("dialog").size(), 1u);
  EXPECT_EQ(accepted.exitCode, 1);  // closed without unpacking
  // Long names, or the bit clear: no warning.
  EXPECT_EQ(w.Run(sfx, "box ok\nkey Escape\n", "", "STOWLY_SYSTEM=nt").Lines(warning).size(), 0u);
  // A name of its own keeps this self-extractor apart from the one with the warning.
  std::string plain = w.Make("archive.zip", "--folder out", "plain");
  EXPECT_EQ(w.Run(plain, "key Escape\n", "", "STOWLY_SYSTEM=win31").Lines("box").size(), 0u);
}

TEST_F(Startup, NoHeaderBlockMeansTheFolderFromTemp) {
  std::string sfx = w.Make("archive.zip", "--no-header");
  // Offset 0 means there is no header block, so no folder is stored and the destination has to
  // come from TEMP.
  EXPECT_EQ(Field(ReadFile(sfx), 16), 0u);
  SfxResult r = w.Run(sfx, "click 1\nbox ok\n", "", "TEMP='" + w.Path("tempdir") + "'");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(w.Files("tempdir").count("hello.txt"), 1u);
}

TEST_F(Startup, AFileCutShortIsCaughtByTheEndRecordOrLaterByTheRun) {
  Bytes file = ReadFile(w.Make("archive.zip", "--folder out"));
  // An end record without a comment is 22 bytes long, so cutting 21 leaves the central directory
  // whole. The self-check covers only what precedes the archive and does not notice the cut.
  WriteFile(w.Path("cut"), Bytes(file.begin(), file.end() - 21));  // one byte of the signature left
  RunShell("chmod +x '" + w.Path("cut") + "'");
  SfxResult checked = w.Run(w.Path("cut"), "");
  EXPECT_EQ(checked.exitCode, 2);
  EXPECT_EQ(checked.transcript.at(0),
            "box Stowly Self-Extractor | stop | ok | ZIP ist beschädigt oder wurde seit Erstellung der EXE Datei verändert -> ok");

  // With the end check off the run starts and unpacks, and meets the missing bytes only after the
  // last entry. A second folder keeps these files apart from the first half's.
  file = ReadFile(w.Make("archive.zip", "--folder out2 --no-end-check --no-self-check"));
  WriteFile(w.Path("cut2"), Bytes(file.begin(), file.end() - 21));
  RunShell("chmod +x '" + w.Path("cut2") + "'");
  SfxResult late = w.Run(w.Path("cut2"), "click 1\n");
  EXPECT_EQ(late.exitCode, 2);
  ASSERT_EQ(late.Lines("box").size(), 1u);
  EXPECT_NE(late.Lines("box")[0].find("Fehler beim Lesen von " + w.Path("cut2")), std::string::npos);
  EXPECT_EQ(w.Files("out2").size(), 2u);  // every entry before the cut was written
}

TEST_F(Startup, TheHelpTextComesOutOfTheCatalogueInAnsi) {
  SfxResult r = w.Run(w.Make("archive.zip", "--folder out"), "key Alt+H\nbox ok\nkey Escape\n");
  ASSERT_EQ(r.Lines("box").size(), 1u);
  EXPECT_NE(r.Lines("box")[0].find("Zum Entpacken aller Dateien in sfx klicken Sie auf die Schaltfläche \"Unzip\"."),
            std::string::npos);
  EXPECT_EQ(r.exitCode, 1);
}

TEST_F(Startup, TheFirstMarkerWins) {
  std::string sfx = w.Make("archive.zip", "--folder first");
  Bytes file = ReadFile(sfx);
  size_t real = Find(file, std::string("QDX\x01sfx\x02", 8));
  size_t copy = Find(file, "GCC: (");  // not loaded, behind the data
  ASSERT_GT(copy, real);
  // The false marker is followed by "ABCD" where a CRC would stand, so a stub that took this one
  // would read nonsense. The literal is split because A to D would otherwise be read as further
  // hex digits of \x02.
  std::memcpy(file.data() + copy, "QDX\x01sfx\x02" "ABCD", 12);
  uint32_t zipOffset = Field(file, 12), zero = 0;
  // The CRC is taken over everything before the archive with its own field counted as zero. The
  // field must therefore be cleared first, the sum computed with the false marker already in
  // place, and the result stored last; another order would make the self-check refuse the file.
  std::memcpy(file.data() + real + 8, &zero, 4);
  uint32_t crc = static_cast<uint32_t>(crc32(0, file.data(), zipOffset));
  std::memcpy(file.data() + real + 8, &crc, 4);
  WriteFile(sfx, file);
  SfxResult r = w.Run(sfx, "click 1\nbox ok\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(w.Files("first").size(), 2u);
}

TEST_F(Startup, ArchivesBehindAPrefixWithOffsetsAdjustedOrNot) {
  Bytes zip = ReadFile(w.Path("archive.zip"));
  Bytes prefixed = ToBytesOf(std::string(1000, '#'));
  prefixed.insert(prefixed.end(), zip.begin(), zip.end());
  WriteFile(w.Path("prefixed.zip"), prefixed);
  // In prefixed.zip the stored offsets still count from the archive's own start, so the first
  // entry says 0 but lies at 1000. zip -A rewrites them to count from the start of the file,
  // making that 1000.
  w.Shell("cp prefixed.zip adjusted.zip && zip -q -A adjusted.zip");
  for (const char* name : {"prefixed.zip", "adjusted.zip"}) {
    // Separate folders and program names keep the second run from finding the first one's files
    // and asking about them.
    std::string out = std::string("p-") + name;
    SfxResult r = w.Run(w.Make(name, "--folder " + out, std::string("sfx-") + name), "click 1\nbox ok\n");
    EXPECT_EQ(r.exitCode, 0) << name;
    EXPECT_EQ(w.Files(out).size(), 2u) << name;
  }
}

TEST_F(Startup, ADisplayThatCannotStartIsExitThree) {
  std::string sfx = w.Make("archive.zip", "--folder out");
  // std::system returns a wait status rather than the exit code: on Linux an exit with 3 arrives
  // as 768, hence WEXITSTATUS below.
  int status = std::system(("STOWLY_DISPLAY=x11 '" + sfx + "' 2> '" + w.Path("err") + "'").c_str());
  EXPECT_EQ(WEXITSTATUS(status), 3);
  Bytes err = ReadFile(w.Path("err"));
  EXPECT_NE(std::string(err.begin(), err.end()).find("x11"), std::string::npos);
}

TEST_F(Startup, TheMakerRefusesWhatTheStubCannotRead) {
  w.Put("not-a-zip", ToBytesOf("just text, no archive"));
  Bytes broken = ReadFile(w.Path("archive.zip"));
  // The offset sits 16 bytes into the 22-byte end record, which is last in a file without an
  // archive comment. Flipping this bit of its lowest byte moves the directory by 64 bytes.
  broken[broken.size() - 22 + 16] ^= 0x40;  // the directory's offset
  WriteFile(w.Path("broken.zip"), broken);
  struct Case {
    const char* archive;
    // Where an option is given the archive is the good one, so the refusal can only come from the
    // option's length.
    std::string options;
  } cases[] = {
      {"not-a-zip", ""},
      {"broken.zip", ""},
      {"archive.zip", "--folder " + std::string(261, 'x')},
      {"archive.zip", "--run " + std::string(100, 'x')},
      {"archive.zip", "--message " + std::string(514, 'x')},
      {"archive.zip", "--caption " + std::string(65, 'x')},
  };
  for (const Case& c : cases) {
    std::string command = BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") + " " + c.options +
                          " -o '" + w.Path("refused") + "' '" + w.Path(c.archive) + "' 2> '" + w.Path("err") + "'";
    EXPECT_FALSE(RunShell(command)) << c.archive << " " << c.options.substr(0, 12);
    Bytes err = ReadFile(w.Path("err"));
    // The maker's own prefix shows that it refused in words; a message from the shell would not
    // begin this way.
    EXPECT_EQ(std::string(err.begin(), err.end()).rfind("stowly-mksfx: ", 0), 0u);
  }
}

// Archives whose local headers leave CRC and sizes to a data descriptor.
TEST_F(Startup, TheMakerNormalisesDescriptorsAndEveryToolReadsTheResult) {
  w.Shell("cd content && zip -q -r -fd ../descriptors.zip .");
  w.Shell("cd content && bsdtar --format zip -cf ../bsdtar.zip hello.txt sub");
  // Through the pipe Python cannot seek back to fill in the local header, so it has to write data
  // descriptors. This archive also has no entry for the folder sub, which the run must then make
  // itself.
  w.Shell("cd content && python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.stdout.buffer,'w',zipfile.ZIP_DEFLATED); "
          "z.write('hello.txt'); z.write('sub/data.bin'); z.close()\" | cat > ../piped.zip");
  for (const char* zip : {"descriptors.zip", "bsdtar.zip", "piped.zip", "archive.zip"}) {
    SCOPED_TRACE(zip);
    std::string sfx = w.Make(zip, "--folder out-" + std::string(zip), std::string("sfx-") + zip);
    // Four independent readers test the self-extractor as it stands, with the stub still in front
    // of the archive, before it unpacks itself.
    w.Shell("unzip -tqq '" + sfx + "'");
    w.Shell("7zz t '" + sfx + "' > /dev/null");
    w.Shell("bsdtar -tf '" + sfx + "' > /dev/null");
    w.Shell("python3 -c \"import zipfile,sys; assert zipfile.ZipFile(sys.argv[1]).testzip() is None\" '" + sfx + "'");
    SfxResult r = w.Run(sfx, "click 1\nbox ok\n");
    EXPECT_EQ(r.exitCode, 0);
    Tree out = w.Files("out-" + std::string(zip));
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(out["hello.txt"].contents, ToBytesOf("Hallo Welt\n"));
    EXPECT_EQ(out["sub/data.bin"].contents, Bytes(5000, 7));
  }
}
}  // namespace

namespace {
// One call of the stub and what it must give. As out is compared as a prefix, an empty one accepts
// whatever is printed; err has to match exactly, so an empty one demands silence.
struct ShellCase {
  std::string environment, arguments;
  int exitCode;
  std::string out;  // what standard output starts with
  std::string err;  // standard error, whole
};

// Run from a shell, without a script unless the case gives one: help before any display,
// and exit 1 with a hint when nothing could be unpacked for want of /AUTO.
TEST_F(Startup, TheStubsCommandLineOnTheShell) {
  std::string sfx = w.Make("archive.zip", "--folder out");
  w.Put("empty-script", {});
  const std::string usage = "Stowly Self-Extractor: entpackt das ZIP-Archiv, das in dieser Datei steckt.\n\nAufruf: " + sfx +
                            " [SCHALTER]... [/AUTO [ORDNER] | /NOAUTO] [-- ARGUMENT...]\n";
  const std::string hint = "stowly-sfx: nichts entpackt, denn ohne Bildschirm und ohne /AUTO bedient niemand den Dialog; "
                           "/AUTO [ORDNER] entpackt ohne Rückfragen\n";
  const std::string script = "STOWLY_SCRIPT='" + w.Path("empty-script") + "'";
  // The pattern-like /? is quoted so that the shell cannot expand it to a one-letter name in the
  // root folder. With a script set, even an empty one, the run still ends with 1 but prints no
  // hint, since the script counts as serving the dialog.
  const ShellCase cases[] = {
      {"", "--help", 0, usage, ""},
      {"", "-h", 0, usage, ""},
      {"", "'/?'", 0, usage, ""},
      {"STOWLY_DISPLAY=x11 DISPLAY=", "--help", 0, usage, ""},
      {"", "--version", 0, "stowly-sfx 1.", ""},
      {"", "", 1, "", hint},
      {"", "/NOAUTO", 1, "", hint},
      {script, "", 1, "", ""},
      {"", "/AUTO '" + w.Path("auto") + "'", 0, "", "2 Dateien erfolgreich mit Unzip entpackt: " + w.Path("auto") + "\n"},
      {script, "/auto '" + w.Path("auto-scripted") + "'", 0, "", "2 Dateien erfolgreich mit Unzip entpackt: " + w.Path("auto-scripted") + "\n"},
  };
  for (const ShellCase& c : cases) {
    SCOPED_TRACE(c.environment + " " + c.arguments);
    // A script inherited from the caller is removed first. The case's own settings come after the
    // defaults, and env lets the later assignment win, so STOWLY_DISPLAY=x11 replaces headless
    // there.
    ProgramResult r = RunCapturing("cd '" + w.path() + "' && env -u STOWLY_SCRIPT STOWLY_DISPLAY=headless STOWLY_TRANSCRIPT=/dev/null " +
                                   c.environment + " '" + sfx + "' " + c.arguments + " < /dev/null");
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(w.Files("auto").size(), 2u);
  EXPECT_EQ(w.Files("auto-scripted").size(), 2u);
  // The folder given with /AUTO replaces the one stored by the maker, so nothing may appear in
  // out.
  EXPECT_TRUE(w.Files("out").empty());
  ProgramResult help = RunCapturing("'" + sfx + "' --help");
  for (const char* part : {"/NOAUTO", "STOWLY_DISPLAY=x11, terminal oder headless", "STOWLY_DISPLAY=headless " , "Exit-Codes: 0"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
}
}  // namespace
