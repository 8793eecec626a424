// Runs that an attacker or an unlucky user brings about, against the stub as released: nobody
// left to answer, names that hold control characters, commands that cannot start, arguments
// and paths with blanks. None may hang, forge the transcript or report a failure as success.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "support/self_extractor_run.h"

namespace {
const std::string Box = "box Stowly Self-Extractor | ";

// Names with a character of every control class, as Python's zipfile stores them (UTF-8).
const char* const ControlNames = R"(["cr\rexit 0", "esc\x1b]2;forged\x07x", "tab\tdel\x7f", "c1\u0085\u009bx",
                                    "ls\u2028ps\u2029x", "lf\nexit 0"])";

class HostileRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Put("content/a.txt", ToBytesOf("a"));
    w.Shell("cd content && zip -q ../plain.zip a.txt && zip -q -e -P secret ../enc.zip a.txt");
    w.Shell("python3 -c 'import zipfile; z = zipfile.ZipFile(\"controls.zip\", \"w\"); "
            "[z.writestr(n, \"x\") for n in " + std::string(ControlNames) + "]'");
  }
  SfxWorkspace w;
};

// Whatever the run, each transcript line is one event: no control character is left in it.
void ExpectOneEventPerLine(const SfxResult& r) {
  for (const std::string& line : r.transcript)
    for (unsigned char c : line) EXPECT_FALSE(c < 0x20 || c == 0x7F) << ::testing::PrintToString(line);
  for (size_t i = 0; i + 1 < r.transcript.size(); i++) EXPECT_NE(r.transcript[i].rfind("exit ", 0), 0u) << r.transcript[i];
}

TEST_F(HostileRuns, RunsEndWithTheirOwnCodeAndHonestLines) {
  // Says how many arguments it got, and the first, in a file beside itself.
  w.Put("count-args", ToBytesOf("#!/bin/sh\necho \"$#:$1\" > \"$0.seen\"\n"));
  chmod(w.Path("count-args").c_str(), 0755);
  w.Put("win.ini", ToBytesOf("[Extensions]\nzip=./count-args ^.zip\n"));
  w.Shell("mkdir -p 'my files'");
  struct Case {
    const char* name;
    std::string zip, makerOptions, script, arguments;
    bool unattended;  // no script at all and the real clock, within a time limit
    int exitCode;
    std::vector<std::string> lines;
    std::string counted = "";  // what count-args saw, when it runs
  } cases[] = {
      {"an encrypted archive under /AUTO with nobody to type", "enc.zip", "--folder enc", "", "/AUTO", true, 2,
       {Box + "stop | ok | Kein Kennwort angegeben -> ok", "exit 2"}},
      {"a script used up at the password dialog", "enc.zip", "--folder enc", "click 1\n", "", false, 1,
       {"end dialog Stowly Self-Extractor - Kennwort -> 0"}},
      {"names with every control class", "controls.zip", "--folder controls", "", "/AUTO", false, 0,
       {"status Dekomprimiere cr\\rexit 0", "status Dekomprimiere esc\\x1b]2;forged\\x07x", "status Dekomprimiere tab\\tdel\\x7f",
        "status Dekomprimiere c1\\u0085\\u009bx", "status Dekomprimiere ls\\u2028ps\\u2029x", "status Dekomprimiere lf\\nexit 0"}},
      {"a run-after command that cannot start", "plain.zip", "--folder ran --run 'no-such-command-here'", "click 1\nbox ok\nbox ok\n", "",
       false, 2, {Box + "none | ok | Fehler (2) beim Ausführen des Befehls no-such-command-here -> ok", "exit 2"}},
      {"a folder argument with a blank, from a shell", "plain.zip", "--folder elsewhere", "", "/AUTO 'my dir' rest", false, 0,
       {"status 1 Dateien erfolgreich mit Unzip entpackt"}},
      {"the archiver button for a self-extractor in a folder with a blank", "plain.zip", "--folder arch", "click 113\n", "", false, 1,
       {"exec ./count-args \"" + w.Path("my files/sfx") + "\" -> 33"}, "1:" + w.Path("my files/sfx") + "\n"},
      {"a run-after command with an argument in quotation marks", "plain.zip",
       "--folder ran2 --run '" + w.Path("count-args") + " \"a b\" c'", "click 1\nbox ok\n", "", false, 0, {}, "2:a b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string sfx = w.Make(c.zip, c.makerOptions, "my files/sfx");
    std::remove(w.Path("count-args.seen").c_str());
    SfxResult r = c.unattended ? w.RunUnattended(sfx, c.arguments) : w.Run(sfx, c.script, c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << ::testing::PrintToString(r.transcript);
    for (const std::string& line : c.lines) EXPECT_TRUE(r.Has(line)) << line << "\n" << ::testing::PrintToString(r.transcript);
    ExpectOneEventPerLine(r);
    if (c.counted.empty()) continue;
    Bytes seen;
    for (int i = 0; i < 200 && seen.empty(); i++, usleep(20000))
      if (access(w.Path("count-args.seen").c_str(), R_OK) == 0) seen = ReadFile(w.Path("count-args.seen"));
    EXPECT_EQ(seen, ToBytesOf(c.counted));
  }
  EXPECT_EQ(w.Files("my dir").count("a.txt"), 1u);
}

// Started with standard input, output and error closed, as cron or a daemon may start it: the
// archive, the folder and the files made take no descriptor that the transcript writes to.
TEST_F(HostileRuns, StartedWithItsStandardStreamsClosed) {
  w.Put("content/script.sh", ToBytesOf("#!/bin/sh\necho started\n"));
  w.Shell("cd content && zip -q ../two.zip a.txt script.sh");
  std::string sfx = w.Make("two.zip", "--folder closed");
  w.Shell("env -u STOWLY_TRANSCRIPT STOWLY_DISPLAY=headless '" + sfx + "' /AUTO <&- >&- 2>&-; echo $? > closed-exit");
  EXPECT_EQ(ReadFile(w.Path("closed-exit")), ToBytesOf("0\n"));
  EXPECT_EQ(ReadFile(w.Path("closed/a.txt")), ToBytesOf("a"));
  EXPECT_EQ(ReadFile(w.Path("closed/script.sh")), ToBytesOf("#!/bin/sh\necho started\n"));
}

// The program's own streams are written as they are, never opened again: what was written to
// a redirected output before the run stays.
TEST_F(HostileRuns, TheTranscriptOnTheProgramsOwnStreams) {
  std::string sfx = w.Make("plain.zip", "--folder own");
  for (std::string name : {"/dev/stdout", "-", "/dev/stderr"}) {
    SCOPED_TRACE(name);
    w.Shell("rm -rf own; { echo before; STOWLY_DISPLAY=headless STOWLY_TRANSCRIPT=" + name + " '" + sfx +
            "' /AUTO 2>&1; } > own-output");
    Bytes written = ReadFile(w.Path("own-output"));
    std::string text(written.begin(), written.end());
    EXPECT_EQ(text.rfind("before\ndialog Stowly Self-Extractor [sfx]\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nexit 0\n"), std::string::npos) << text;
  }
}
}  // namespace
