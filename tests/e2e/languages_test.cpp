// The self-extractor in its languages: the maker's --language, the receiver's --language over
// it, "auto" chosen by the locale, and what an English one shows and writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "support/self_extractor_run.h"

namespace {
const std::string Box = "box Stowly Self-Extractor | ";

class Languages : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Put("content/a.txt", ToBytesOf("alpha\n"));
    std::string lines;
    for (int i = 0; i < 3000; i++) lines += std::to_string(i) + "\n";
    w.Put("content/sub/b.txt", ToBytesOf(lines));
    w.Shell("cd content && zip -q ../plain.zip a.txt sub/b.txt && zip -q0 ../stored.zip a.txt sub/b.txt && "
            "zip -q -e -P secret ../enc.zip a.txt");
  }
  // The self-extractor run from the workspace with no script, its streams caught, in a locale
  // of `environment` only.
  ProgramResult Run(const std::string& sfx, const std::string& arguments, const std::string& environment = "") {
    return WithoutCarriageReturns(RunCapturing("cd '" + w.path() + "' && env -u STOWLY_SCRIPT -u STOWLY_TRANSCRIPT -u LANGUAGE "
                                               "-u LC_ALL -u LC_MESSAGES -u LANG " + environment + " STOWLY_DISPLAY=headless " +
                                               Launcher() + "'" + sfx + "' " + arguments + " < /dev/null"));
  }
  // The language --info speaks, by its first line.
  std::string InfoLanguage(const std::string& sfx, const std::string& arguments, const std::string& environment = "") {
    ProgramResult r = Run(sfx, "--info " + arguments, environment);
    if (r.out.rfind("Unzip-Verzeichnis: ", 0) == 0) return "de";
    if (r.out.rfind("Unzip to folder: ", 0) == 0) return "en";
    return "? " + r.out + r.err;
  }
  ProgramResult Maker(const std::string& arguments) {
    return RunCapturing("cd '" + w.path() + "' && '" + BinaryPath("stowly-mksfx") + "' " + arguments);
  }
  SfxWorkspace w;
};

// With "auto" the locale chooses when the self-extractor starts: LANGUAGE's list where it is
// set (its first language the file has; none of them: English), else LC_ALL, LC_MESSAGES and
// LANG, the first that is set; German for de and de_*, English for every other value.
TEST_F(Languages, AutoFollowsTheLocale) {
  const std::string sfx = w.Make("plain.zip", "--language auto", "auto-sfx");
  const struct {
    const char* environment;
    const char* language;
  } cases[] = {
      {"LANGUAGE=de:en LANG=en_US.UTF-8", "de"},
      {"LC_MESSAGES=de_AT.UTF-8 LANG=en_GB.UTF-8", "de"},
      {"LANG=fr_FR.UTF-8", "en"},
      {"LANG=C", "en"},
      {"LANG=C.UTF-8", "en"},
      {"LANG=POSIX", "en"},
      {"", "en"},
      {"LANG=de_DE.UTF-8", "de"},
      {"LANG=de", "de"},
      {"LANG=de_CH.ISO-8859-1@euro", "de"},
      {"LANGUAGE=fr:de:en LANG=en_US.UTF-8", "de"},
      {"LANGUAGE=en:de LANG=de_DE.UTF-8", "en"},
      {"LANGUAGE=fr LANG=de_DE.UTF-8", "en"},
      {"LANGUAGE= LC_ALL=de_DE.UTF-8", "de"},
      {"LC_ALL=C LANG=de_DE.UTF-8", "en"},
      {"LC_ALL=de_DE.UTF-8 LC_MESSAGES=en_US.UTF-8", "de"},
      {"LC_MESSAGES=C LANG=de_DE.UTF-8", "en"},
      {"LANG=dsb_DE.UTF-8", "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(InfoLanguage(sfx, "", c.environment), c.language) << c.environment;
}

// German where the maker is told nothing, whatever the locale; the receiver's --language over
// the file's choice, before every other switch, so that their texts and --help speak it.
TEST_F(Languages, TheMakersChoiceAndTheReceivers) {
  const std::string german = w.Make("plain.zip", "", "de-sfx"), english = w.Make("plain.zip", "--language en", "en-sfx"),
                    automatic = w.Make("plain.zip", "--language auto", "auto-sfx"),
                    explicitGerman = w.Make("plain.zip", "--language de", "de2-sfx");
  EXPECT_EQ(InfoLanguage(german, "", "LANG=en_US.UTF-8"), "de");
  EXPECT_EQ(InfoLanguage(explicitGerman, "", "LANG=en_US.UTF-8"), "de");
  EXPECT_EQ(InfoLanguage(english, "", "LANG=de_DE.UTF-8"), "en");
  EXPECT_EQ(InfoLanguage(german, "--language en"), "en");
  EXPECT_EQ(InfoLanguage(german, "--language=en"), "en");
  EXPECT_EQ(InfoLanguage(english, "--language de"), "de");
  EXPECT_EQ(InfoLanguage(automatic, "--language en", "LANG=de_DE.UTF-8"), "en");
  EXPECT_EQ(InfoLanguage(automatic, "--language de", "LANG=C"), "de");

  EXPECT_EQ(Run(german, "--help --language en").out.rfind("Stowly Self-Extractor: unpacks the ZIP archive", 0), 0u);
  EXPECT_EQ(Run(english, "-h").out.rfind("Stowly Self-Extractor: unpacks the ZIP archive", 0), 0u);
  EXPECT_EQ(Run(english, "--help --language de").out.rfind("Stowly Self-Extractor: entpackt das ZIP-Archiv", 0), 0u);
  EXPECT_NE(Run(german, "--help").out.find("\n  --language SPRACHE      in dieser Sprache statt der, die die Datei vorgibt:\n"
                                            "                          de (Deutsch), en (English)\n"),
            std::string::npos);

  const struct {
    std::string sfx, arguments, err;
  } refusals[] = {
      {german, "--bogus --language en", "stowly-sfx: unknown switch --bogus (--help shows the switches)\n"},
      {english, "--bogus", "stowly-sfx: unknown switch --bogus (--help shows the switches)\n"},
      {english, "--bogus --language=de", "stowly-sfx: unbekannter Schalter --bogus (--help zeigt die Schalter)\n"},
      {english, "--language xx", "stowly-sfx: unknown language xx; --language takes de, en (--help shows the switches)\n"},
      {german, "--language", "stowly-sfx: --language braucht ein Argument: SPRACHE (--help zeigt die Schalter)\n"},
      {english, "--target", "stowly-sfx: --target needs an argument: FOLDER (--help shows the switches)\n"},
      {english, "--list --test", "stowly-sfx: --list, --test and --info exclude each other (--help shows the switches)\n"},
      {english, "--password-file missing", "stowly-sfx: the password file missing cannot be read: File not found (--help shows the switches)\n"},
  };
  for (const auto& r : refusals) {
    ProgramResult refused = Run(r.sfx, r.arguments);
    EXPECT_EQ(refused.exitCode, 2) << r.arguments;
    EXPECT_EQ(refused.err, r.err) << r.arguments;
    EXPECT_EQ(refused.out, "") << r.arguments;
  }
  // A word that is another switch's argument chooses nothing.
  EXPECT_EQ(Run(english, "--password-file --language --info").err,
            "stowly-sfx: the password file --language cannot be read: File not found (--help shows the switches)\n");
}

// What an English self-extractor's user sees, as the transcript has it: a run, an overwrite
// question, a wrong password, a damaged entry.
TEST_F(Languages, EnglishTranscripts) {
  const std::string sfx = w.Make("plain.zip", "--language en --folder out", "en-sfx");
  SfxResult run = w.Run(sfx, "click 1\n");
  EXPECT_EQ(run.exitCode, 0);
  const std::vector<std::string> unpacked{"status Unzipping a.txt", "status Unzipping b.txt",
                                          "status 2 file(s) unzipped successfully",
                                          Box + "none | ok | 2 file(s) unzipped successfully -> ok"};
  for (const std::string& line : unpacked) EXPECT_TRUE(run.Has(line)) << line << "\n" << ::testing::PrintToString(run.transcript);

  SfxResult again = w.Run(sfx, "click 1\nbox no\nbox yes\n");
  EXPECT_EQ(again.Lines(Box), (std::vector<std::string>{
                                  Box + "none | yesnocancel | The file out/a.txt already exists. Overwrite? -> no",
                                  Box + "none | yesnocancel | The file out/sub/b.txt already exists. Overwrite? -> yes",
                                  Box + "none | ok | 1 file(s) unzipped successfully -> ok"}));

  const std::string encrypted = w.Make("enc.zip", "--language en --folder out2", "enc-sfx");
  SfxResult wrong = w.Run(encrypted, "click 1\ntype 402 wrong\nclick 1\n");
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_TRUE(wrong.Has("dialog Stowly Self-Extractor - Password")) << ::testing::PrintToString(wrong.transcript);
  EXPECT_EQ(wrong.Lines(Box), std::vector<std::string>{Box + "stop | ok | Wrong password given -> ok"});
  EXPECT_TRUE(wrong.Has("status Unzipping cancelled"));

  std::string stored = w.Make("stored.zip", "--language en --no-self-check --folder out3", "stored-sfx");
  Bytes file = ReadFile(stored);
  const std::string name = "sub/b.txt";
  file.at(std::search(file.begin(), file.end(), name.begin(), name.end()) - file.begin() + name.size() + 200) ^= 0x55;
  const std::string damagedSfx = w.Path(ForWindows() ? "damaged-sfx.exe" : "damaged-sfx");
  WriteFile(damagedSfx, file);
  chmod(damagedSfx.c_str(), 0755);
  SfxResult damaged = w.Run(damagedSfx, "click 1\n");
  EXPECT_EQ(damaged.exitCode, 2);
  std::vector<std::string> stop = damaged.Lines(Box);
  ASSERT_EQ(stop.size(), 1u) << ::testing::PrintToString(damaged.transcript);
  EXPECT_EQ(stop[0].rfind(Box + "stop | ok | ZIP damaged: file out3/sub/b.txt: bad checksum ", 0), 0u) << stop[0];
  EXPECT_NE(stop[0].find(" (should be "), std::string::npos);
  const std::string end = "). Possible cause: file transfer error. -> ok";
  EXPECT_EQ(stop[0].substr(stop[0].size() - end.size()), end);
  EXPECT_TRUE(damaged.Has("status Unzipping cancelled"));

  // On the shell, where no box is seen: the errors, the reasons and the summary in English.
  ProgramResult test = Run(damagedSfx, "--test");
  EXPECT_EQ(test.exitCode, 2);
  EXPECT_EQ(test.err.rfind("stowly-sfx: ZIP damaged: file sub/b.txt: bad checksum ", 0), 0u) << test.err;
  EXPECT_EQ(Run(sfx, "--test").out, "Entries tested: 2, all intact\n");
  w.Shell("touch plainfile");
  ProgramResult refused = Run(sfx, "--target plainfile/x");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, "stowly-sfx: Could not create plainfile/x - unzipping is cancelled. Reason: Path not found.\n"
                         "Unzipping cancelled: 0 file(s) unzipped to plainfile/x\n");
  ProgramResult noPassword = Run(encrypted, "--target t");
  EXPECT_EQ(noPassword.exitCode, 2);
  EXPECT_EQ(noPassword.err, "stowly-sfx: No password given\n");
  EXPECT_EQ(Run(sfx, "--target t").err, "2 file(s) unzipped successfully: t\n");
  EXPECT_EQ(Run(sfx, "").err, "stowly-sfx: nothing unpacked: without a screen and without /AUTO nobody answers the dialog; "
                              "/AUTO [FOLDER] unpacks without questions\n");
}

// The maker takes de, en or auto and says which in its summary; a stub that has no English
// (its language record missing, as in a stub made before there was one) is refused by name for
// any but German.
TEST_F(Languages, TheMakersLanguageAndTheStubsRecord) {
  EXPECT_NE(Maker("--language en -o en-sfx plain.zip").out.find(", in English, "), std::string::npos);
  EXPECT_NE(Maker("--language auto -o auto-sfx plain.zip").out.find(", in the receiver's language (German or English), "),
            std::string::npos);
  EXPECT_NE(Maker("-o de-sfx plain.zip").out.find(", in German, "), std::string::npos);
  ProgramResult unknown = Maker("--language xx -o xx-sfx plain.zip");
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(unknown.err, "stowly-mksfx: unknown language \"xx\" (available: de, en, auto)\n"
                         "Try 'stowly-mksfx --help' for more information.\n");

  Bytes stub = ReadFile(TestedStub());
  const std::string marker = "QDX\x01lng\x02";
  auto record = std::search(stub.begin(), stub.end(), marker.begin(), marker.end());
  ASSERT_NE(record, stub.end());
  record[0] = 'X';
  w.Put("german-stub", stub);
  for (const char* language : {"en", "auto"}) {
    ProgramResult refused = Maker(std::string("--stub german-stub --language ") + language + " -o old-sfx plain.zip");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "stowly-mksfx: the stub german-stub has no English texts (it speaks de), which --language " +
                               std::string(language) + " needs\n");
  }
  const std::string old = ForWindows() ? "old-sfx.exe" : "old-sfx";
  ProgramResult german = Maker("--stub german-stub --language de -o " + old + " plain.zip");
  EXPECT_EQ(german.exitCode, 0) << german.err;
  chmod(w.Path(old).c_str(), 0755);
  EXPECT_EQ(InfoLanguage(w.Path(old), "", "LANG=en_US.UTF-8"), "de");
}
}  // namespace
