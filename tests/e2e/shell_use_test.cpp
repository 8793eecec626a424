// The self-extractor as a person or a script uses it from a shell: the command after unpacking
// waited for, the switches for scripts on intact and damaged archives, destinations with "~",
// TMPDIR and no folder at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/self_extractor_run.h"
#include "support/unattended_runs.h"

namespace {
// A word for the shell that the workspace runs the maker through.
std::string ForShell(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class ShellUse : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Put("content/a.txt", ToBytesOf("alpha\n"));
    std::string lines;
    for (int i = 0; i < 2000; i++) lines += "line " + std::to_string(i * 7919 % 10007) + "\n";
    w.Put("content/sub/b.txt", ToBytesOf(lines));
    // Writes each of its arguments on a line of its own, beside itself.
    w.Put("content/args.sh", ToBytesOf("#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"));
    chmod(w.Path("content/args.sh").c_str(), 0755);
    const std::string names = "a.txt args.sh sub sub/b.txt";  // in this order, whatever the folder's
    w.Shell("cd content && zip -q ../plain.zip " + names + " && zip -q -e -P secret ../enc.zip " + names);
  }
  // Runs the self-extractor from the workspace with no script, its streams caught.
  ProgramResult Run(const std::string& sfx, const std::string& arguments, const std::string& environment = "",
                    const std::string& input = "/dev/null") {
    return RunCapturing("cd '" + w.path() + "' && env -u STOWLY_SCRIPT -u STOWLY_TRANSCRIPT " + environment +
                        " STOWLY_DISPLAY=headless " + ForShell(sfx) + " " + arguments + " < '" + input + "'");
  }
  // A copy of the self-extractor with a byte of sub/b.txt's compressed data changed.
  std::string Damaged(const std::string& sfx, const std::string& name) {
    Bytes file = ReadFile(sfx);
    const std::string entry = "sub/b.txt";
    size_t at = std::search(file.begin(), file.end(), entry.begin(), entry.end()) - file.begin();
    uint16_t extra = static_cast<uint16_t>(file.at(at - 2) | file.at(at - 1) << 8);
    file.at(at + entry.size() + extra + 40) ^= 0x55;
    WriteFile(w.Path(name), file);
    chmod(w.Path(name).c_str(), 0755);
    return w.Path(name);
  }
  bool Exists(const std::string& name) { return access(w.Path(name).c_str(), F_OK) == 0; }
  SfxWorkspace w;
};

// The command after unpacking runs once the display is gone, with the destination as its
// current folder, and the self-extractor ends with its status.
TEST_F(ShellUse, TheCommandAfterUnpacking) {
  w.Shell("mkdir -p planted && printf '#!/bin/sh\\ntouch \"$(dirname \"$0\")/planted-ran\"\\n' > planted/sh && "
          "cp planted/sh planted/tool && chmod +x planted/sh planted/tool");
  struct Case {
    const char* name;
    std::string run, folder, environment;
    int exitCode;
    std::string argsSeen;  // what args.sh wrote, where it runs
    std::string file;      // a file that must exist in the folder afterwards
  } cases[] = {
      {"waited for", "sh -c 'sleep 1; echo late > late.txt'", "waited", "", 0, "", "late.txt"},
      {"its status passed on", "sh -c 'exit 3'", "status", "", 3, "", ""},
      {"a signal: 128 + N", "sh -c 'kill -TERM $$'", "signal", "", 143, "", ""},
      {"words as a shell splits them", "./args.sh 'a b' \"c \\\"d\\\" $HOME\" e\\ f '' g", "quoting", "", 0,
       "a b\nc \"d\" $HOME\ne f\n\ng\n", ""},
      {"a bare name this run wrote into the destination", "args.sh one", "bare", "", 0, "one\n", ""},
      {"cannot start", "no-such-program-here", "missing", "", 2, "", ""},
      {"a bare name planted in the destination is not taken", "tool", "planted", "", 2, "", ""},
      {"nor is sh, even where PATH names the current folder", "sh -c 'exit 4'", "planted", "PATH=:/usr/bin:/bin", 4, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string sfx = w.Make("plain.zip", "--run " + ForShell(c.run) + " --folder " + c.folder);
    ProgramResult r = Run(sfx, "/AUTO", c.environment);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (!c.argsSeen.empty()) {
      EXPECT_EQ(ReadFile(w.Path(c.folder + "/args.txt")), ToBytesOf(c.argsSeen));
    }
    if (!c.file.empty()) {
      EXPECT_TRUE(Exists(c.folder + "/" + c.file));
    }
    if (c.exitCode == 2) {
      EXPECT_NE(r.err.find("beim Ausführen des Befehls " + c.run), std::string::npos) << r.err;
    }
  }
  EXPECT_FALSE(Exists("planted/planted-ran"));
}

// The archiver gets the self-extractor's own path as one argument, whatever it holds.
TEST_F(ShellUse, TheArchiverGetsTheOwnPathAsOneArgument) {
  w.Put("count-args", ToBytesOf("#!/bin/sh\nprintf '%s:%s' \"$#\" \"$1\" > count-args.seen\n"));
  chmod(w.Path("count-args").c_str(), 0755);
  w.Put("win.ini", ToBytesOf("[Extensions]\nzip=./count-args ^.zip\n"));
  w.Shell("mkdir -p 'my files'");
  std::string sfx = w.Path("my files/it's \"q\" $x & `y`");
  ASSERT_EQ(std::rename(w.Make("plain.zip", "").c_str(), sfx.c_str()), 0);
  w.Put("click-archiver", ToBytesOf("click 113\n"));
  EXPECT_EQ(Run(sfx, "", "STOWLY_SCRIPT=click-archiver STOWLY_WININI=win.ini").exitCode, 1);
  EXPECT_EQ(ReadFile(w.Path("count-args.seen")), ToBytesOf("1:" + sfx));
}

TEST_F(ShellUse, SwitchesForScriptsOnIntactAndDamagedArchives) {
  const std::string run = "--run " + ForShell("sh -c 'echo ran > ran.txt'") + " --folder unpacked";
  std::string plain = w.Make("plain.zip", run, "plain-sfx"), encrypted = w.Make("enc.zip", run, "enc-sfx");
  std::string damaged = Damaged(plain, "damaged-sfx"), damagedEncrypted = Damaged(encrypted, "damaged-enc-sfx");
  Bytes cut = ReadFile(plain);
  cut.resize(cut.size() - 30);
  WriteFile(w.Path("cut-sfx"), cut);
  chmod(w.Path("cut-sfx").c_str(), 0755);
  w.Put("password", ToBytesOf("secret\nnot this line\n"));
  w.Put("wrong-password", ToBytesOf("Secret\n"));
  const std::string badCrc = "stowly-sfx: ZIP beschädigt: Datei sub/b.txt", badCrcUnpacked = "stowly-sfx: ZIP beschädigt: Datei t/sub/b.txt";
  struct Case {
    std::string sfx, arguments;
    int exitCode;
    std::vector<std::string> out;  // lines standard output must hold ("": it is empty)
    std::string err;               // what standard error holds ("": it is empty; "*": anything)
    std::vector<std::string> files;  // in the folder "t"; none: "t" and "unpacked" are not made
    std::string input = "/dev/null";
  } cases[] = {
      {plain, "--list", 0, {"         6  ", "  a.txt", "  sub/", "  sub/b.txt"}, "", {}},
      {damaged, "--list", 0, {"  sub/b.txt"}, "", {}},
      {w.Path("cut-sfx"), "--list", 2, {""}, "stowly-sfx: ", {}},
      {plain, "--test", 0, {"Einträge geprüft: alle unversehrt"}, "", {}},
      {damaged, "--test", 2, {""}, badCrc, {}},
      {encrypted, "--test --password-file password", 0, {"Einträge geprüft: alle unversehrt"}, "", {}},
      {encrypted, "--test", 2, {""}, "stowly-sfx: Kein Kennwort angegeben", {}},
      {damagedEncrypted, "--test --password-file=password", 2, {""}, badCrc, {}},
      {plain, "--target t", 0, {}, "*", {"a.txt", "args.sh", "ran.txt", "sub/b.txt"}},
      {damaged, "--target=t", 2, {}, "*", {"a.txt", "args.sh"}},
      {plain, "--noexec --target t", 0, {}, "*", {"a.txt", "args.sh", "sub/b.txt"}},
      {damaged, "--target t --noexec", 2, {}, "*", {"a.txt", "args.sh"}},
      {plain, "--quiet --target t", 0, {""}, "", {"a.txt", "args.sh", "ran.txt", "sub/b.txt"}},
      {damaged, "--quiet --target t", 2, {""}, badCrcUnpacked, {"a.txt", "args.sh"}},
      {encrypted, "--quiet --password-file password --target t", 0, {""}, "", {"a.txt", "args.sh", "ran.txt", "sub/b.txt"}},
      {encrypted, "--quiet --password-file - --target t", 0, {""}, "", {"a.txt", "args.sh", "ran.txt", "sub/b.txt"},
       w.Path("password")},
      {encrypted, "--quiet --password-file wrong-password --target t", 2, {""}, "stowly-sfx: Falsches Kennwort", {}},
      {damagedEncrypted, "--quiet --password-file password --target t", 2, {""}, badCrcUnpacked, {"a.txt", "args.sh"}},
      {encrypted, "--quiet --password-file no-such-file --target t", 2, {""}, "stowly-sfx: die Kennwort-Datei no-such-file", {}},
      {plain, "--target t --no-such-switch", 2, {""}, "stowly-sfx: unbekannter Schalter --no-such-switch", {}},
      {plain, "--target", 2, {""}, "stowly-sfx: --target braucht ein Argument: ORDNER", {}},
      {plain, "'/AUTO t'", 0, {}, "*", {"a.txt", "args.sh", "ran.txt", "sub/b.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sfx + " " + c.arguments);
    RunShell("rm -rf '" + w.Path("t") + "' '" + w.Path("unpacked") + "'");
    ProgramResult r = Run(c.sfx, c.arguments, "", c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    for (const std::string& line : c.out)
      if (line.empty()) EXPECT_EQ(r.out, "");
      else EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else if (c.err != "*") {
      EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    }
    std::vector<std::string> files;
    for (const auto& file : w.Files("t")) files.push_back(file.first);
    EXPECT_EQ(files, c.files);
    EXPECT_FALSE(Exists("unpacked"));
  }
}

// "~" is the home of the one who runs it, from the maker's folder or typed; without a folder,
// TMPDIR counts where TEMP is not set, and with no folder known at all the run is refused.
TEST_F(ShellUse, DestinationsAtHomeAndInTheTemporaryFolder) {
  w.Shell("mkdir -p home tmpdir");
  const std::string home = "HOME='" + w.Path("home") + "'";
  std::string atHome = w.Make("plain.zip", "--folder '~/inst'", "home-sfx");
  EXPECT_EQ(Run(atHome, "--quiet /AUTO", home).exitCode, 0);
  EXPECT_EQ(w.Files("home/inst").count("sub/b.txt"), 1u);
  EXPECT_FALSE(Exists("~"));
  std::string noFolder = w.Make("plain.zip", "", "temp-sfx");
  SfxResult typed = w.Run(noFolder, "type 106 ~/typed\nclick 1\n", "", home);
  EXPECT_EQ(typed.exitCode, 0);
  EXPECT_EQ(w.Files("home/typed").count("a.txt"), 1u);
  EXPECT_EQ(Run(noFolder, "--quiet /AUTO", "-u TEMP TMPDIR='" + w.Path("tmpdir") + "'").exitCode, 0);
  EXPECT_EQ(w.Files("tmpdir").count("a.txt"), 1u);
  SfxResult noHome = w.Run(atHome, "", "/AUTO", "-u HOME");
  EXPECT_EQ(noHome.exitCode, 2);
  EXPECT_FALSE(noHome.Lines("box Stowly Self-Extractor | stop | ok | Das Verzeichnis ~/inst beginnt mit ~").empty());
  bool hadTopTemp = access("/TEMP", F_OK) == 0;
  ProgramResult nothing = RunCapturing("cd '" + w.path() + "' && env -i STOWLY_DISPLAY=headless '" + noFolder + "' --quiet /AUTO < /dev/null");
  EXPECT_EQ(nothing.exitCode, 2);
  EXPECT_EQ(nothing.err, "stowly-sfx: Kein Verzeichnis angegeben: weder TEMP, TMPDIR noch HOME ist gesetzt. Geben Sie ein "
                         "Verzeichnis an, beim Aufruf etwa mit --target ORDNER.\n");
  EXPECT_EQ(access("/TEMP", F_OK) == 0, hadTopTemp);
}
}  // namespace

// An error box at a prompt of the idle dialog (no folder to be had, "~" without HOME, an
// archiver that cannot start) is the outcome only until a run completes after it.
TEST_F(ShellUse, ARunCompletedAfterAPromptsErrorEndsWith0) {
  w.Put("win.ini", ToBytesOf("[Extensions]\nzip=./no-such-archiver ^.zip\n"));
  std::string noFolder = w.Make("plain.zip", "", "temp-sfx"), atHome = w.Make("plain.zip", "--folder '~/inst'", "home-sfx");
  const std::string unzipInto = "type 106 " + w.Path("t") + "\nclick 1\n";
  struct Case {
    const char* name;
    std::string sfx, environment, script;
    int exitCode;
  } cases[] = {
      {"no folder known, then a run", noFolder, "", "click 1\nbox ok Kein Verzeichnis angegeben: weder*\n" + unzipInto, 0},
      {"no folder known, then closed", noFolder, "", "click 1\nbox ok Kein Verzeichnis*\n", 2},
      {"~ without HOME, then a run", atHome, "", "click 1\nbox ok Das Verzeichnis ~/inst*\n" + unzipInto, 0},
      {"~ without HOME, then closed", atHome, "", "click 1\nbox ok Das Verzeichnis ~/inst*\n", 2},
      {"the archiver cannot start, then a run", noFolder, "HOME=/nonexistent", "click 113\nbox ok Fehler (2)*\n" + unzipInto, 0},
      {"the archiver cannot start, then closed", noFolder, "HOME=/nonexistent", "click 113\nbox ok Fehler (2)*\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunShell("rm -rf '" + w.Path("t") + "'");
    w.Put("script", ToBytesOf(c.script));
    ProgramResult r = RunCapturing("cd '" + w.path() + "' && env -i " + c.environment +
                                   " STOWLY_DISPLAY=headless STOWLY_CLOCK=virtual STOWLY_SCRIPT=script STOWLY_WININI=win.ini "
                                   "STOWLY_TRANSCRIPT=transcript " + ForShell(c.sfx) + " < /dev/null");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(w.Files("t").size(), c.exitCode == 0 ? 3u : 0u);
  }
}

// Unattended, nobody left to answer: every run ends by itself, saying on standard error what a
// log should hold (the error, the summary unless quiet) and nothing else.
TEST(UnattendedHeadless, RunsEndByThemselves) {
  SfxWorkspace w;
  std::string sfx = MakeEncryptedSelfExtractor(w);
  for (const UnattendedRun& run : UnattendedRuns(Seat::Headless, w)) {
    SCOPED_TRACE(run.arguments);
    RunShell("rm -rf '" + w.Path("t") + "'");
    ProgramResult r = RunCapturing("cd '" + w.path() + "' && env -u STOWLY_SCRIPT -u STOWLY_TRANSCRIPT -u DISPLAY "
                                   "STOWLY_DISPLAY=headless timeout 10 " + ForShell(sfx) + " " + run.arguments + " < /dev/null");
    EXPECT_EQ(r.exitCode, run.exitCode);
    EXPECT_EQ(r.err, run.err);
    if (run.stays.empty()) EXPECT_EQ(r.out, "");
    else EXPECT_EQ(r.out, run.stays + "\n");
    std::vector<std::string> files;
    for (const auto& file : w.Files("t")) files.push_back(file.first);
    EXPECT_EQ(files, run.filesWritten ? EncryptedFiles() : std::vector<std::string>{});
  }
}

// An archive marked as needing a password whose entries are not encrypted needs none, also
// where nobody could give one: it is unpacked.
TEST(UnattendedHeadless, AnArchiveMarkedAsEncryptedWhoseEntriesAreNotIsUnpacked) {
  SfxWorkspace w;
  w.Put("content/a.txt", ToBytesOf("alpha\n"));
  w.Shell("cd content && zip -q ../plain.zip a.txt");
  std::string sfx = w.Make("plain.zip", "--password-required", "marked-sfx");
  ProgramResult r = RunCapturing("cd '" + w.path() + "' && env -u STOWLY_SCRIPT -u STOWLY_TRANSCRIPT -u DISPLAY "
                                 "STOWLY_DISPLAY=headless timeout 10 " + ForShell(sfx) + " --quiet --target t < /dev/null");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(w.Path("t/a.txt")), ToBytesOf("alpha\n"));
}

// --info says, one line each, what the file would do and what it holds, after the switches
// that change it; nothing is written.
TEST_F(ShellUse, InfoTellsWhatTheFileWouldDo) {
  std::string sfx = w.Make("enc.zip", "--folder '~/inst' --run 'sh args.sh' --auto --overwrite");
  size_t unpacked = 0;
  for (const char* file : {"a.txt", "args.sh", "sub/b.txt"}) unpacked += ReadFile(w.Path(std::string("content/") + file)).size();
#if defined(__aarch64__)
  const std::string machine = "Rechner: Linux auf aarch64";
#else
  const std::string machine = "Rechner: Linux auf x86_64";
#endif
  struct Case {
    std::string arguments, environment;
    std::vector<std::string> lines;
  } cases[] = {
      {"--info", "TEMP=/tmp/stowly-temp",
       {"Unzip-Verzeichnis: /tmp/stowly-temp", "Befehl nach dem Entpacken: sh args.sh", "Ohne Rückfragen entpacken: ja",
        "Dateien ohne Nachfrage überschreiben: ja", "Kennwort verlangt: ja",
        "Einträge: 4, entpackt " + std::to_string(unpacked) + " Bytes", machine}},
      {"--info --target t --noexec --no-overwrite", "",
       {"Unzip-Verzeichnis: t", "Befehl nach dem Entpacken: keiner", "Ohne Rückfragen entpacken: ja",
        "Dateien ohne Nachfrage überschreiben: nein"}},
      {"--info /NOAUTO", "-u TEMP -u TMPDIR", {"Unzip-Verzeichnis: ~/inst", "Ohne Rückfragen entpacken: nein"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ProgramResult r = Run(sfx, c.arguments, c.environment);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 7) << r.out;
    for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;
  }
  EXPECT_FALSE(Exists("t"));
  EXPECT_FALSE(Exists("unpacked"));
}

// The words after "--" reach the command after unpacking, each one argument as it is; /AUTO
// stands before them. Where no command runs (--noexec, the option unticked) they are left
// with a warning.
TEST_F(ShellUse, WordsAfterTheEndOfTheSwitchesGoToTheCommand) {
  std::string sfx = w.Make("plain.zip", "--run './args.sh first' --folder unpacked");
  const std::string warning = "stowly-sfx: Warnung: die Wörter nach \"--\" bleiben ungenutzt";
  struct Case {
    std::string arguments, script;
    std::string argsSeen;  // "": args.sh does not run
    bool warned;
  } cases[] = {
      {"--quiet --target t -- --prefix=/opt 'two words' '' '$HOME'", "", "first\n--prefix=/opt\ntwo words\n\n$HOME\n", false},
      {"--quiet /AUTO t -- /AUTO elsewhere", "", "first\n/AUTO\nelsewhere\n", false},
      {"--quiet --target t --", "", "first\n", false},
      {"--quiet --noexec --target t -- --prefix=/opt", "", "", true},
      {"-- --prefix=/opt", "type 106 t\nclick 111\nclick 1\nbox ok\n", "", true},
      {"-- --prefix=/opt", "type 106 t\nclick 1\nbox ok\n", "first\n--prefix=/opt\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments + " " + c.script);
    RunShell("rm -rf '" + w.Path("t") + "'");
    w.Put("script", ToBytesOf(c.script));
    ProgramResult r = Run(sfx, c.arguments, c.script.empty() ? "" : "STOWLY_SCRIPT=script STOWLY_CLOCK=virtual");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Exists("t/args.txt") ? ReadFile(w.Path("t/args.txt")) : Bytes(), ToBytesOf(c.argsSeen));
    EXPECT_EQ(r.err.find(warning) != std::string::npos, c.warned) << r.err;
    EXPECT_TRUE(Exists("t/sub/b.txt"));
  }
  EXPECT_FALSE(Exists("elsewhere"));
  EXPECT_FALSE(Exists("unpacked"));
}

// --overwrite and --no-overwrite answer every overwrite question of an unattended run with Yes
// or No, and tick or clear the option in a dialog run, whatever the file says; the receiver's
// --overwrite does not send the files to TEMP as the file's own --auto --overwrite does.
TEST_F(ShellUse, TheReceiversAnswerToOverwriteQuestions) {
  std::string asks = w.Make("plain.zip", "--folder t", "asks-sfx"), replaces = w.Make("plain.zip", "--folder t --overwrite", "replaces-sfx");
  std::string automatic = w.Make("plain.zip", "--folder t --auto", "auto-sfx");
  const std::string question = "box Stowly Self-Extractor | none | yesnocancel | Datei t/a.txt ist bereits vorhanden.";
  struct Case {
    std::string sfx, arguments, script;
    bool asked;
    std::string left;  // what t/a.txt holds afterwards
  } cases[] = {
      {asks, "--target t --overwrite", "", false, "alpha\n"},
      {asks, "--target t --no-overwrite", "", false, "old\n"},
      {replaces, "--target t --no-overwrite", "", false, "old\n"},
      {automatic, "--overwrite", "", false, "alpha\n"},
      {asks, "--overwrite", "click 1\nbox ok\n", false, "alpha\n"},
      {replaces, "--no-overwrite", "click 1\nbox no\nbox ok\n", true, "old\n"},
      {replaces, "--no-overwrite", "click 102\nclick 1\nbox ok\n", false, "alpha\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sfx + " " + c.arguments);
    RunShell("rm -rf '" + w.Path("t") + "'");
    w.Put("t/a.txt", ToBytesOf("old\n"));
    SfxResult r = w.Run(c.sfx, c.script, c.arguments, "-u TEMP -u TMPDIR");
    EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(r.transcript);
    bool asked = false;
    for (const std::string& line : r.transcript) asked = asked || line.rfind(question, 0) == 0;
    EXPECT_EQ(asked, c.asked) << ::testing::PrintToString(r.transcript);
    EXPECT_EQ(ReadFile(w.Path("t/a.txt")), ToBytesOf(c.left));
    EXPECT_TRUE(Exists("t/sub/b.txt"));
  }
  EXPECT_FALSE(Exists("TEMP"));
}

// Each error is one line on standard error: a text's paragraph break ends its sentence there,
// a control character of a name stays escaped, and a script that does not fit says so.
TEST_F(ShellUse, ErrorsAreOneLineEach) {
  w.PythonZip("ctl.zip", {{"'ctl\\x1b[2J\\nname'", "'x'"}});
  std::string plain = w.Make("plain.zip", ""), controls = w.Make("ctl.zip", "", "ctl-sfx");
  w.Put("blocked", ToBytesOf("a file where a folder should be\n"));
  w.Shell("mkdir -p 't/ctl\x1b[2J\nname'");
  w.Put("bad-script", ToBytesOf("# a comment\nfrobnicate 1\n"));
  struct Case {
    std::string sfx, arguments, environment;
    int exitCode;
    std::string err;
  } cases[] = {
      {plain, "--quiet --target blocked/x", "", 2,
       "stowly-sfx: Konnte blocked/x nicht erstellen - Unzip-Vorgang wird abgebrochen. Grund: Pfad nicht gefunden.\n"},
      {controls, "--quiet --target t", "", 2,
       "stowly-sfx: Ausgabe-Datei kann nicht erstellt werden: t/ctl\\x1b[2J\\nname. Grund: Zugriff verweigert.\n"},
      {plain, "", "STOWLY_SCRIPT=bad-script", 3, "stowly-sfx: script error line 2: unknown verb frobnicate\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments + " " + c.environment);
    ProgramResult r = Run(c.sfx, c.arguments, c.environment);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err, c.err);
  }
}
