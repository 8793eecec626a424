// The Windows stub under Wine, where Windows has it otherwise than Linux: names, drives, long
// paths, links, the command after unpacking, the user's folder, the console, the system's own
// dialog. (The extraction tables themselves run against the Windows stub too: see
// tests/CMakeLists.txt.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "support/self_extractor_run.h"
#include "support/x_screen.h"

namespace {
const std::string Box = "box Stowly Self-Extractor | ";

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ForWindows()) GTEST_SKIP() << "for the Windows stub under Wine (STOWLY_TEST_WINE_PREFIX)";
  }
  // A command line of the self-extractor in `folder` (below the workspace), headless, its output
  // with Windows' "\r" taken out.
  ProgramResult Console(const std::string& folder, const std::string& sfx, const std::string& arguments) {
    return WithoutCarriageReturns(RunCapturing("cd '" + w.Path(folder) + "' && env STOWLY_DISPLAY=headless " + Launcher() + "'" +
                                               sfx + "' " + arguments + " < /dev/null"));
  }
  // What Wine gives the Windows programs as C:.
  std::string DriveC(const std::string& path) const { return WinePrefix() + "/drive_c/" + path; }
  SfxWorkspace w;
};

// Each name Windows would take for something else is refused with its own stop box; the run goes
// on with the others and ends with 2. Nothing lands where such a name would have led.
TEST_F(Windows, NamesThatWindowsReadsOtherwiseAreRefusedOneByOne) {
  const std::string device = "Windows liest einen Teil des Namens als Gerät", drive = "der Name beginnt mit einem Laufwerk",
                    prefix = "der Name beginnt mit \\\\?\\ oder \\\\Server\\",
                    stream = "ein Doppelpunkt nennt unter Windows einen Datenstrom",
                    end = "ein Teil des Namens endet mit Punkt oder Leerzeichen",
                    reserved = "der Name enthält eines der Zeichen", control = "der Name enthält ein Steuerzeichen";
  const struct {
    const char* stored;  // a Python string
    const char* shown;   // as the box names it
    std::string reason;
  } refused[] = {
      {"'CON'", "CON", device},
      {"'docs/nul.txt'", "docs/nul.txt", device},
      {"'aux .log'", "aux .log", device},
      {"'Com1.txt'", "Com1.txt", device},
      {"'lpt9'", "lpt9", device},
      {"'COM\\u00b9.txt'", "COM¹.txt", device},
      {"'LPT\\u00b3'", "LPT³", device},
      {"'conout$'", "conout$", device},
      {"'CONIN$.x'", "CONIN$.x", device},
      {"'C:/Windows/planted.txt'", "C:/Windows/planted.txt", drive},
      {"'c:planted.txt'", "c:planted.txt", drive},
      {"'//server/share/x.txt'", "/server/share/x.txt", prefix},
      {"'\\\\\\\\?\\\\C:\\\\y.txt'", "/?/C:/y.txt", prefix},
      {"'file.txt:stream'", "file.txt:stream", stream},
      {"'trailing.'", "trailing.", end},
      {"'blank '", "blank ", end},
      {"'folder./x.txt'", "folder./x.txt", end},
      {"'a<b'", "a<b", reserved},
      {"'a>b'", "a>b", reserved},
      {"'a\"b'", "a\"b", reserved},
      {"'a|b'", "a|b", reserved},
      {"'a?b'", "a?b", reserved},
      {"'a*b'", "a*b", reserved},
      {"'tab\\there'", "tab\\there", control},
      {"'bell\\x07'", "bell\\x07", control},
  };
  std::vector<std::pair<std::string, std::string>> entries = {{"'first.txt'", "'1'"}};
  for (const auto& r : refused) entries.push_back({r.stored, "'x'"});
  entries.push_back({"'CONFIG/console.txt'", "'2'"});  // names that only begin like devices
  entries.push_back({"'com10.txt'", "'3'"});
  w.PythonZip("names.zip", entries);
  SfxResult r = w.Run(w.Make("names.zip", "--folder out"), "click 1\n");
  EXPECT_EQ(r.exitCode, 2);
  std::vector<std::string> boxes = r.Lines(Box + "stop | ok | Datei ");
  ASSERT_EQ(boxes.size(), std::size(refused)) << ::testing::PrintToString(r.transcript);
  for (size_t i = 0; i < boxes.size(); i++) {
    SCOPED_TRACE(refused[i].stored);
    EXPECT_EQ(boxes[i].rfind(Box + "stop | ok | Datei out/" + refused[i].shown + " wird übersprungen: " + refused[i].reason, 0), 0u)
        << boxes[i];
  }
  EXPECT_TRUE(r.Has(Box + "none | ok | 3 Dateien erfolgreich mit Unzip entpackt -> ok"));
  EXPECT_EQ(w.Listing("out"), (std::vector<std::string>{"CONFIG/", "CONFIG/console.txt", "com10.txt", "first.txt"}));
  EXPECT_FALSE(RunShell("test -e '" + DriveC("Windows/planted.txt") + "'"));
}

// Windows names a file whatever the case of its name, and by its short (8.3) name too: such a
// name is the file there, and the overwrite question applies. (Wine makes short names of its own
// from a hash of the long one; its dir /x tells them.)
TEST_F(Windows, NamesInAnotherCaseOrTheShortFormAreTheSameFile) {
  w.Put("out/readme.txt", ToBytesOf("old"));
  w.Put("out/a long file name.txt", ToBytesOf("old"));
  // Wine's cmd, started while other programs of the prefix start and end, now and then prints
  // nothing: it is asked again.
  std::string shortName;
  ProgramResult dir{};
  for (int attempt = 0; attempt < 5 && shortName.find('~') == std::string::npos; attempt++) {
    dir = Console("out", "cmd", "/c dir /x");
    std::istringstream listing(dir.out);
    for (std::string line; std::getline(listing, line);)
      if (line.size() > 20 && line.compare(line.size() - 20, 20, "a long file name.txt") == 0) {
        std::istringstream words(line.substr(0, line.size() - 20));
        for (std::string word; words >> word;) shortName = word;
      }
  }
  ASSERT_NE(shortName.find('~'), std::string::npos) << "no short name in dir /x: " << dir.out << dir.err;
  w.PythonZip("same.zip", {{"'README.TXT'", "'new'"}, {"'" + shortName + "'", "'short'"}});
  SfxResult r = w.Run(w.Make("same.zip", "--folder out"), "click 1\nbox yes\nbox yes\nbox ok\n");
  EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(r.transcript);
  EXPECT_TRUE(r.Has(Box + "none | yesnocancel | Datei out/README.TXT ist bereits vorhanden. Überschreiben ? -> yes"));
  EXPECT_TRUE(r.Has(Box + "none | yesnocancel | Datei out/" + shortName + " ist bereits vorhanden. Überschreiben ? -> yes"));
  Tree out = w.Files("out");
  ASSERT_EQ(out.size(), 2u);
  std::vector<std::string> contents;
  for (const auto& [name, file] : out) contents.emplace_back(file.contents.begin(), file.contents.end());
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"new", "short"}));
}

// A drive letter at the start of the folder is the drive (on Linux it is an ordinary name).
TEST_F(Windows, AFolderOnADriveIsThere) {
  RunShell("rm -rf '" + DriveC("Stowly test") + "'");
  w.PythonZip("a.zip", {{"'a.txt'", "'a'"}});
  SfxResult r = w.Run(w.Make("a.zip", "--folder 'C:\\Stowly test\\X'"), "click 1\nbox ok\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFile(DriveC("Stowly test/X/a.txt")), ToBytesOf("a"));
  RunShell("rm -rf '" + DriveC("Stowly test") + "'");
}

// The system's paths go through the \\?\ form, without the limit of 260 characters: a run in a
// deep folder writes files whose whole path is well over it.
TEST_F(Windows, PathsOfMoreThan260Characters) {
  std::string deep = "deep", entry;
  for (int i = 0; i < 4; i++) deep += "/" + std::string(45, 'd');
  for (int i = 0; i < 4; i++) entry += std::string(50, 'e') + "/";
  entry += "file.txt";
  w.Put(deep + "/keep", {});
  w.PythonZip("long.zip", {{"'" + entry + "'", "'deep'"}});
  std::string sfx = w.Make("long.zip", "");
  ProgramResult r = Console(deep, sfx, "--target out");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::string written = w.Path(deep + "/out/" + entry);
  EXPECT_GT(("Z:" + written).size(), 400u);
  EXPECT_EQ(ReadFile(written), ToBytesOf("deep"));
}

// Wine makes no symbolic link (it says it did): the link entry is refused with a box naming it,
// as on a Windows without developer mode, and the run goes on.
TEST_F(Windows, ALinkWhereWindowsMakesNone) {
  w.Shell("python3 -c \"import zipfile\n"
          "z = zipfile.ZipFile('link.zip', 'w')\n"
          "i = zipfile.ZipInfo('l'); i.create_system = 3; i.external_attr = 0o120777 << 16\n"
          "z.writestr(i, 'target.txt')\n"
          "z.writestr('target.txt', 't')\"");
  SfxResult r = w.Run(w.Make("link.zip", "--folder out"), "click 1\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.Has(Box + "stop | ok | Verknüpfung out/l wird nicht angelegt: Windows macht die Verknüpfung zu target.txt nur "
                          "im Entwicklermodus oder mit Administratorrechten. -> ok"))
      << ::testing::PrintToString(r.transcript);
  EXPECT_EQ(w.Listing("out"), std::vector<std::string>{"target.txt"});
}

// An English self-extractor refuses them in English.
TEST_F(Windows, TheRefusalsInTheLanguageOfTheFile) {
  w.Shell("python3 -c \"import zipfile\n"
          "z = zipfile.ZipFile('refused.zip', 'w')\n"
          "z.writestr('CON', 'x')\n"
          "i = zipfile.ZipInfo('l'); i.create_system = 3; i.external_attr = 0o120777 << 16\n"
          "z.writestr(i, 'target.txt')\n"
          "z.writestr('target.txt', 't')\"");
  SfxResult r = w.Run(w.Make("refused.zip", "--folder out --language en"), "click 1\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.Has(Box + "stop | ok | Skipping file out/CON: Windows reads a part of the name as a device (CON, PRN, AUX, NUL, "
                          "COM1 to COM9, LPT1 to LPT9). -> ok"))
      << ::testing::PrintToString(r.transcript);
  EXPECT_TRUE(r.Has(Box + "stop | ok | Not making the link out/l: Windows makes the link to target.txt only in developer mode "
                          "or with administrator rights. -> ok"));
  EXPECT_EQ(w.Listing("out"), std::vector<std::string>{"target.txt"});
}

// The command after unpacking starts with CreateProcessW and is waited for: a batch file of the
// archive (the run put it there), a program of PATH; its exit code is the self-extractor's.
// The words after "--" follow its own, each one argument.
TEST_F(Windows, TheCommandAfterUnpackingIsWaitedFor) {
  w.Put("content/run.bat", ToBytesOf("@echo off\r\necho %~1> ran.txt\r\nexit /b 5\r\n"));
  w.Shell("cd content && zip -q ../run.zip run.bat");
  const struct {
    std::string command, after;
    int exitCode;
    std::string exec, ran;
  } cases[] = {{"run.bat \"two words\"", "", 5, "exec run.bat \"two words\" -> 33", "two words\r\n"},
               {"run.bat", " -- 'three words'", 5, "exec run.bat \"three words\" -> 33", "three words\r\n"},
               {"cmd /c exit 7", "", 7, "exec cmd /c exit 7 -> 33", ""},
               {"missing", "", 2, "exec missing -> 2", ""}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + c.after);
    std::string folder = "out" + std::to_string(++n);
    SfxResult r = w.Run(w.Make("run.zip", "--run '" + c.command + "'", "sfx" + std::to_string(n)), "", "/AUTO " + folder + c.after);
    EXPECT_EQ(r.exitCode, c.exitCode) << ::testing::PrintToString(r.transcript);
    EXPECT_TRUE(r.Has(c.exec)) << ::testing::PrintToString(r.transcript);
    if (!c.ran.empty()) {
      EXPECT_EQ(ReadFile(w.Path(folder + "/ran.txt")), ToBytesOf(c.ran));
    }
  }
}

// "~" is the user's folder, %USERPROFILE%.
TEST_F(Windows, TheUsersFolderIsTheProfile) {
  RunShell("rm -rf '" + DriveC("users/" + std::string(getenv("USER") ? getenv("USER") : "root") + "/unpacked") + "'");
  w.PythonZip("a.zip", {{"'a.txt'", "'a'"}});
  ProgramResult r = Console("", w.Make("a.zip", ""), "--target '~/unpacked'");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ProgramResult profile = Console("", "cmd", "/c echo %USERPROFILE%");
  std::string folder = profile.out.substr(0, profile.out.find('\n'));
  ASSERT_EQ(folder.rfind("C:\\", 0), 0u) << folder;
  std::replace(folder.begin(), folder.end(), '\\', '/');
  EXPECT_EQ(ReadFile(DriveC(folder.substr(3) + "/unpacked/a.txt")), ToBytesOf("a"));
  RunShell("rm -rf '" + DriveC(folder.substr(3) + "/unpacked") + "'");
}

// The archiver button starts the program that the registry opens ZIP files with (the user's
// choice, else the class of .zip), by its short path, with the self-extractor's short path.
TEST_F(Windows, TheArchiverIsTheRegistrysProgramForZipFiles) {
  auto reg = [&](const std::string& arguments) { return Console("", "reg", arguments).exitCode == 0; };
  ASSERT_TRUE(reg("add 'HKCR\\.zip' /ve /d Stowly.Test /f"));
  ASSERT_TRUE(reg("add 'HKCR\\Stowly.Test\\shell\\open\\command' /ve /d '\"C:\\windows\\system32\\hostname.exe\" \"%1\"' /f"));
  w.PythonZip("a.zip", {{"'a.txt'", "'a'"}});
  SfxResult r = w.Run(w.Make("a.zip", ""), "click 113\n");
  reg("delete 'HKCR\\Stowly.Test' /f");
  reg("delete 'HKCR\\.zip' /f");
  EXPECT_EQ(r.exitCode, 1);
  std::vector<std::string> started = r.Lines("exec C:\\windows\\system32\\hostname.exe Z:\\");
  ASSERT_EQ(started.size(), 1u) << ::testing::PrintToString(r.transcript);
  EXPECT_EQ(started[0].compare(started[0].size() - 14, 14, "\\sfx.exe -> 33"), 0) << started[0];
  EXPECT_EQ(started[0].find(' ', 43), started[0].size() - 6) << "the short path has no blank";
}

// A listing and a test talk to the console (here: the streams Wine hands on), with the exit
// codes of Linux.
TEST_F(Windows, ListAndTestOnTheConsole) {
  w.PythonZip("plain.zip", {{"'docs/a.txt'", "'a' * 1000"}, {"'b.bin'", "bytes(range(256)) * 40"}});
  std::string sfx = w.Make("plain.zip", "");
  ProgramResult listed = Console("", sfx, "--list");
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_NE(listed.out.find("      1000  "), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("  docs/a.txt\n"), std::string::npos) << listed.out;
  ProgramResult tested = Console("", sfx, "--test");
  EXPECT_EQ(tested.exitCode, 0) << tested.err;
  EXPECT_EQ(tested.out, "2 Einträge geprüft: alle unversehrt\n");
  ProgramResult wrong = Console("", sfx, "--bogus");
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_EQ(wrong.err, "stowly-sfx: unbekannter Schalter --bogus (--help zeigt die Schalter)\n");
}

// The system's own dialog under Xvfb (the run's, on which the prefix's desktop was made):
// made from the template by the system's dialog manager, worked by the keyboard (Alt+U, Return,
// Escape), the meter painted during a run; without a window manager the keys go to the window
// given the focus.
class WindowsDialog : public Windows {
 protected:
  void SetUp() override {
    Windows::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"xdotool", "import"})
      if (!ToolAvailable(tool)) GTEST_SKIP() << tool << " is not installed (the test command installs it)";
    std::string named = WinePrefix() + "/x-display";
    if (access(named.c_str(), R_OK) != 0) GTEST_SKIP() << "the Wine prefix was made without an X server (Xvfb is not installed)";
    Bytes display = ReadFile(named);
    screen_.Attach(std::string(display.begin(), std::find(display.begin(), display.end(), '\n')));
  }
  void Start(const std::string& sfx) {
    RunShell("cd '" + w.path() + "' && STOWLY_TRANSCRIPT='" + w.Path("transcript") + "' " + Launcher(screen_.display()) + "'" +
             sfx + "' > /dev/null 2>&1 &");
  }
  // A run under Wine writes its files to the disk one by one, slower than on Linux: a minute.
  bool Seen(const std::string& prefix) {
    for (int i = 0; i < 6; i++)
      if (TranscriptShows(w.Path("transcript"), prefix)) return true;
    return false;
  }
  // A colour of the system's, from the registry Wine keeps them in ("R G B").
  uint32_t SystemColour(const std::string& name) {
    std::string line = Console("", "reg", "query \"HKCU\\Control Panel\\Colors\" /v " + name).out;
    int r = 0, g = 0, b = 0;
    size_t at = line.find("REG_SZ");
    if (at != std::string::npos) std::sscanf(line.c_str() + at + 6, "%d %d %d", &r, &g, &b);
    return static_cast<uint32_t>(r << 16 | g << 8 | b);
  }
  XScreen screen_{w.path()};
};

const char MainDialog[] = "Stowly Self-Extractor \\[", ABox[] = "^Stowly Self-Extractor$";

TEST_F(WindowsDialog, ARunByTheKeyboardWithTheMeter) {
  // Long enough to show the meter moving: 4,000 files, each flushed to the disk before it takes
  // its name.
  w.PutLongRunArchive("long.zip");
  Start(w.Make("long.zip", "--folder out"));
  ASSERT_TRUE(Seen("dialog Stowly Self-Extractor [sfx.exe]"));
  ScreenArea dialog = screen_.WindowArea(MainDialog);
  ScreenDump before = screen_.Dump();
  uint32_t face = SystemColour("ButtonFace"), highlight = SystemColour("Hilight");
  // The dialog's face, and its texts in black on it, in the system's font.
  EXPECT_GT(before.Count(face, dialog), dialog.width * dialog.height / 2);
  EXPECT_GT(before.Count(0x000000, dialog), 500);
  screen_.Keys(MainDialog, "alt+u");
  ASSERT_TRUE(Seen("meter shown"));
  ScreenArea band{dialog.x, dialog.y + dialog.height * 3 / 4, dialog.width, dialog.height / 4};
  int filled = 0;
  for (int i = 0; i < 200 && (filled = screen_.Dump().LongestRun(highlight, band)) < 20; i++) usleep(50000);
  EXPECT_GE(filled, 20) << "no meter painted in the highlight colour";
  ASSERT_TRUE(Seen("status 4000 Dateien erfolgreich"));
  screen_.Keys(ABox, "Return");
  ASSERT_TRUE(Seen(Box + "none | ok | 4000 Dateien erfolgreich mit Unzip entpackt -> ok"));
  screen_.Keys(MainDialog, "Escape");
  EXPECT_TRUE(Seen("exit 0"));
  EXPECT_EQ(w.Files("out/long").size(), 4000u);
}

// The password dialog from its own template: the field takes the typed password, Return is OK.
TEST_F(WindowsDialog, ThePasswordIsTyped) {
  w.Put("content/secret.txt", ToBytesOf("geheim"));
  w.Shell("cd content && zip -q -e -P 'Grüße' ../secret.zip secret.txt");
  Start(w.Make("secret.zip", "--folder out"));
  ASSERT_TRUE(Seen("dialog Stowly Self-Extractor [sfx.exe]"));
  screen_.Keys(MainDialog, "alt+u");
  ASSERT_TRUE(Seen("dialog Stowly Self-Extractor - Kennwort"));
  screen_.Run("xdotool search --sync --onlyvisible --name 'Kennwort' windowfocus --sync type 'Grüße'");
  screen_.Keys("Kennwort", "Return");
  ASSERT_TRUE(Seen("status 1 Dateien erfolgreich"));
  screen_.Keys(ABox, "Return");
  screen_.Keys(MainDialog, "Escape");
  EXPECT_TRUE(Seen("exit 0"));
  EXPECT_EQ(ReadFile(w.Path("out/secret.txt")), ToBytesOf("geheim"));
}
}  // namespace
