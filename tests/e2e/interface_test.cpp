// The dialogs as a user meets them: folders, captions, automatic runs, the password dialog,
// the command after unpacking, the archiver button and the meter.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/deflate_streams.h"
#include "support/self_extractor_run.h"

namespace {
const std::string Box = "box Stowly Self-Extractor | ";

class Interface : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Put("content/a.txt", ToBytesOf("a"));
    w.Put("content/b.txt", ToBytesOf("b"));
    w.Shell("cd content && zip -q ../ab.zip a.txt b.txt");
  }
  SfxWorkspace w;
};

TEST_F(Interface, TheFolderShownIsWhereTheFilesGo) {
  // "." is the stub's own folder; an empty folder is TEMP, and without it the Windows folder's TEMP.
  w.Shell("mkdir -p in/sub");
  std::string sfx = w.Make("ab.zip", "--folder .", "in/sub/sfx");
  EXPECT_EQ(w.Run(sfx, "click 1\nbox ok\n").exitCode, 0);
  EXPECT_EQ(w.Files("in/sub").count("a.txt"), 1u);

  std::string empty = w.Make("ab.zip", "");
  w.Run(empty, "click 1\nbox ok\n", "", "TEMP='" + w.Path("temp-set") + "'");
  EXPECT_EQ(w.Files("temp-set").size(), 2u);
  w.Run(empty, "click 1\nbox ok\n", "", "-u TEMP");
  EXPECT_EQ(w.Files("TEMP").size(), 2u);
  RunShell("rm -rf '" + w.Path("TEMP") + "'");
  w.Run(empty, "click 1\nbox ok\n", "", "TEMP= ");
  EXPECT_EQ(w.Files("TEMP").size(), 2u);
  RunShell("rm -rf '" + w.Path("TEMP") + "'");
  w.Run(empty, "click 1\nbox ok\n", "", "-u TEMP temp='" + w.Path("lower") + "'");
  EXPECT_EQ(w.Files("lower").size(), 0u);
  EXPECT_EQ(w.Files("TEMP").size(), 2u);
}

// The folder of a self-extractor that lies in "/" is cut to nothing: TEMP takes its place.
TEST_F(Interface, TheFolderOfAStubInTheRootIsTemp) {
  std::string sfx = w.Make("ab.zip", "--folder .");
  std::string inRoot = "/stowly-test-" + std::to_string(getpid());
  if (!RunShell("cp '" + sfx + "' " + inRoot + " 2>/dev/null")) GTEST_SKIP() << "the root folder takes no file here";
  SfxResult r = w.Run(inRoot, "click 1\nbox ok\n", "", "TEMP='" + w.Path("temp-root") + "'");
  RunShell("rm -f " + inRoot);
  EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(r.transcript);
  EXPECT_EQ(w.Files("temp-root").size(), 2u);
}

TEST_F(Interface, AnEmptyFolderFieldIsRefusedAndTheDialogWaits) {
  SfxResult r = w.Run(w.Make("ab.zip", "--folder out"), "type 106\nclick 1\nbox ok Kein Verzeichnis angegeben.\ntype 106 out\nkey Enter\nbox ok\n");
  EXPECT_TRUE(r.Has(Box + "stop | ok | Kein Verzeichnis angegeben. -> ok"));
  // After Unzip the default button is Close: Enter in the field closed the dialog.
  EXPECT_TRUE(w.Files("out").empty());
  EXPECT_EQ(r.exitCode, 1);  // nothing was unpacked
}

TEST_F(Interface, AutomaticRuns) {
  std::string sfx = w.Make("ab.zip", "--folder auto");
  SfxResult automatic = w.Run(sfx, "", "/AUTO");
  EXPECT_EQ(automatic.exitCode, 0);
  EXPECT_TRUE(automatic.Lines(Box + "none | ok").empty());  // no success box
  EXPECT_TRUE(automatic.Has("status 2 Dateien erfolgreich mit Unzip entpackt"));
  EXPECT_EQ(w.Files("auto").size(), 2u);
  SfxResult folder = w.Run(sfx, "", "-auto " + w.Path("given"));
  EXPECT_EQ(w.Files("given").size(), 2u);
  // The header asks for it; NOAUTO waits for the user, who closes.
  std::string byDefault = w.Make("ab.zip", "--folder auto2 --auto", "sfx2");
  EXPECT_EQ(w.Run(byDefault, "").exitCode, 0);
  EXPECT_EQ(w.Files("auto2").size(), 2u);
  SfxResult waits = w.Run(byDefault, "key Escape\n", "/NOAUTO");
  EXPECT_EQ(waits.exitCode, 1);
  EXPECT_EQ(waits.Lines("status 2").size(), 0u);
  // With overwriting on as well, the folder comes from TEMP whatever the command line says.
  std::string both = w.Make("ab.zip", "--folder ignored --auto --overwrite", "sfx3");
  w.Run(both, "", "/AUTO " + w.Path("also-ignored"), "TEMP='" + w.Path("from-temp") + "'");
  EXPECT_EQ(w.Files("from-temp").size(), 2u);
  EXPECT_TRUE(w.Files("also-ignored").empty());
  // A run that does not complete ends with 1, unattended or not.
  EXPECT_EQ(w.Run(byDefault, "box cancel\n").exitCode, 1);
  EXPECT_EQ(w.Run(byDefault, "click 2\n", "/NOAUTO").exitCode, 1);
}

TEST_F(Interface, TwoRunsInOneDialogCountFromZero) {
  SfxResult r = w.Run(w.Make("ab.zip", "--folder twice"), "click 1\nbox ok\nclick 102\nclick 1\nbox ok\nclick 2\n");
  EXPECT_EQ(r.Lines(Box + "none | ok | 2 Dateien erfolgreich mit Unzip entpackt").size(), 2u);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.transcript.back(), "exit 0");
}

TEST_F(Interface, ThePasswordDialog) {
  w.Shell("cd content && zip -q -e -P secret ../enc.zip a.txt && zip -q ../enc.zip b.txt");
  std::string sfx = w.Make("enc.zip", "--folder pw");
  // OK on an empty field stays; Cancel runs nothing and leaves the dialog for another try.
  SfxResult cancelled = w.Run(sfx, "click 1\nkey Enter\nclick 2\nkey Escape\n");
  EXPECT_EQ(cancelled.exitCode, 1);
  EXPECT_EQ(cancelled.Lines("end dialog Stowly Self-Extractor - Kennwort -> 0").size(), 1u);
  EXPECT_TRUE(w.Files("pw").empty());
  // A completed run after a cancelled dialog ends with 0.
  SfxResult afterCancel = w.Run(sfx, "click 1\nclick 2\nclick 1\ntype 402 secret\nclick 1\nbox ok\nclick 2\n");
  EXPECT_EQ(afterCancel.exitCode, 0);
  RunShell("rm -rf '" + w.Path("pw") + "'");
  // The last entry is not encrypted: the second run reuses the password without asking.
  SfxResult twice = w.Run(sfx, "click 1\ntype 402 secret\nclick 1\nbox ok\nclick 102\nclick 1\nbox ok\nclick 2\n");
  EXPECT_EQ(twice.Lines("dialog Stowly Self-Extractor - Kennwort").size(), 1u);
  EXPECT_EQ(twice.Lines(Box + "none | ok | 2 Dateien").size(), 2u);
  // 254 characters are kept whole; more are cut to 254.
  std::string long254(254, 'p');
  w.Put("long/x.txt", ToBytesOf("x"));
  w.Shell("cd long && zip -q -e -P " + long254 + " ../long.zip x.txt");
  std::string sfxLong = w.Make("long.zip", "--folder longpw", "sfx-long");
  SfxResult longest = w.Run(sfxLong, "click 1\ntype 402 " + long254 + "\nkey Enter\nbox ok\n");
  EXPECT_EQ(longest.exitCode, 0);
  SfxResult cut = w.Run(sfxLong, "click 102\nclick 1\ntype 402 " + long254 + "pp\nkey Enter\nbox ok\n");
  EXPECT_EQ(cut.exitCode, 0);
}

TEST_F(Interface, TheCommandAfterUnpacking) {
  // `go` is packed without its executable bit: the shell runs the script.
  std::string tenChars = "sh ./go xx";  // exactly 10 characters: appended to the check box
  w.Put("content/go", ToBytesOf("pwd > ran-in\n"));
  w.Shell("cd content && zip -q ../run.zip go");
  SfxResult ran = w.Run(w.Make("run.zip", "--folder runs --run '" + tenChars + "'"), "click 1\nbox ok\n");
  EXPECT_EQ(ran.exitCode, 0);
  EXPECT_EQ(ran.Lines("exec sh ./go xx -> 33").size(), 1u) << ::testing::PrintToString(ran.transcript);
  for (int i = 0; i < 100 && w.Files("runs")["ran-in"].contents.empty(); i++) usleep(20000);
  EXPECT_EQ(w.Files("runs")["ran-in"].contents, ToBytesOf(w.Path("runs") + "\n"));
  EXPECT_TRUE(ran.Lines("end dialog").size() == 1);
  // A command that cannot start: text 8, and the dialog ends all the same.
  SfxResult failed = w.Run(w.Make("run.zip", "--folder runs2 --run 'no-such-command-here'", "sfx2"), "click 1\nbox ok\nbox ok\n");
  EXPECT_TRUE(failed.Has(Box + "none | ok | Fehler (2) beim Ausführen des Befehls no-such-command-here -> ok"));
  EXPECT_EQ(failed.Lines("end dialog").size(), 1u);
}

TEST_F(Interface, AFolderThatCannotBeEnteredKeepsTheDialog) {
  w.Shell("python3 -c \"import zipfile; zipfile.ZipFile('empty.zip','w').close()\"");
  SfxResult r = w.Run(w.Make("empty.zip", "--folder never-made --run 'true'"), "click 1\nbox ok\nbox ok\nclick 2\n");
  EXPECT_TRUE(r.Has(Box + "none | ok | Fehler beim Wechseln in das \"Unzip-Verzeichnis\" -> ok"));
  EXPECT_TRUE(r.Lines("exec").empty());
  EXPECT_EQ(r.exitCode, 2);
}

TEST_F(Interface, TheArchiverButton) {
  std::string sfx = w.Make("ab.zip", "--folder arch");
  w.Put("win.ini", ToBytesOf("[Extensions]\nzip=/bin/echo ^.zip\n"));
  SfxResult started = w.Run(sfx, "click 113\n");
  EXPECT_EQ(started.Lines("exec /bin/echo " + w.Path("sfx") + " -> 33").size(), 1u);
  EXPECT_EQ(started.Lines("end dialog").size(), 1u);
  w.Put("win.ini", ToBytesOf("[Extensions]\nZIP=C:\\Tools\\STOWLY ^.zip\n"));
  SfxResult refused = w.Run(sfx, "click 113\nbox ok Stowly nicht auf Ihrem System gefunden.*\nkey Escape\n");
  EXPECT_TRUE(refused.Lines("exec").empty());
  w.Put("win.ini", ToBytesOf("[Extensions]\nzip=/bin/echo ^.zip\n"));
  SfxResult shifted = w.Run(sfx, "shift down\nclick 113\nbox ok\nshift up\nkey Escape\n");
  EXPECT_TRUE(shifted.Lines("exec").empty());
}

TEST_F(Interface, TheMeterShowsOnALongRunAndNotOnAShortOne) {
  // Long in the virtual clock's time, which passes by looks at the queue: one per 64 KiB of
  // output, so that half a second comes before a third of 128 MiB.
  w.Shell("mkdir -p big && head -c 134217728 /dev/zero > big/large.bin && cd big && zip -q ../large.zip large.bin && rm large.bin");
  SfxResult slow = w.Run(w.Make("large.zip", "--folder meter"), "click 1\nbox ok\n");
  EXPECT_TRUE(slow.Has("meter shown"));
  EXPECT_TRUE(slow.Has("meter hidden"));
  EXPECT_GT(slow.Lines("meter ").size(), 20u);
  SfxResult fast = w.Run(w.Make("ab.zip", "--folder nometer", "sfx2"), "click 1\nbox ok\n");
  EXPECT_FALSE(fast.Has("meter shown"));
}
}  // namespace
