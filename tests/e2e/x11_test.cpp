// The X11 display under Xvfb: a dialog window, driven by real key presses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "support/self_extractor_run.h"
#include "support/unattended_runs.h"
#include "support/x_screen.h"

namespace {
const char MainDialog[] = "Stowly Self-Extractor \\[", Box[] = "^Stowly Self-Extractor$";

class X11 : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xprop", "xmodmap", "xclip", "import"})
      if (!ToolAvailable(tool)) GTEST_SKIP() << tool << " is not installed (the test command installs it)";
    StartServer("96");
    w.Put("content/a.txt", ToBytesOf("a"));
    w.Shell("cd content && zip -q ../a.zip a.txt");
  }
  void StartServer(const std::string& dpi) { screen_.Start(dpi); }
  void TearDown() override { screen_.Stop(); }
  void X(const std::string& command) { screen_.Run(command); }
  void Keys(const std::string& pattern, const std::string& keys) { screen_.Keys(pattern, keys); }
  bool Seen(const std::string& prefix) { return TranscriptShows(w.Path("transcript"), prefix); }
  void Start(const std::string& sfx, const std::string& environment = "", const std::string& arguments = "") {
    X("sh -c \"cd '" + w.path() + "' && " + environment + " STOWLY_TRANSCRIPT='" + w.Path("transcript") + "' '" + sfx + "' " +
      arguments + "\" > /dev/null 2>&1 &");
  }
  // Another program owns the selection with `text`, once it answers for it.
  void Select(const std::string& selection, const std::string& text) {
    w.Put("selected", ToBytesOf(text));
    X("xclip -selection " + selection + " '" + w.Path("selected") + "' 2>/dev/null");
    for (int i = 0; i < 100; i++, usleep(20000)) {
      X("xclip -o -selection " + selection + " > '" + w.Path("read back") + "' 2>/dev/null");
      if (ReadFile(w.Path("read back")) == ToBytesOf(text)) return;
    }
  }
  // The program's windows on the screen, by their class.
  std::vector<std::string> Windows() {
    X("xdotool search --onlyvisible --class Stowly-sfx > '" + w.Path("ids") + "'");
    Bytes b = ReadFile(w.Path("ids"));
    std::vector<std::string> ids;
    std::string all(b.begin(), b.end());
    for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) ids.push_back(all.substr(at, end - at));
    return ids;
  }
  std::string Properties(const std::string& window) {
    X("xprop -id " + window + " > '" + w.Path("props") + "'");
    Bytes b = ReadFile(w.Path("props"));
    return std::string(b.begin(), b.end());
  }
  using Area = ScreenArea;
  using Dump = ScreenDump;
  Area WindowArea(const std::string& pattern) { return screen_.WindowArea(pattern); }
  static int LongestRun(const Dump& d, uint32_t colour, const Area& in) { return d.LongestRun(colour, in); }
  bool WindowShown(const std::string& pattern) { return screen_.WindowShown(pattern); }
  Dump Screen() { return screen_.Dump(); }
  SfxWorkspace w;
  XScreen screen_{w.path()};
};

TEST_F(X11, ADialogWindowAndARunByTheKeyboard) {
  Start(w.Make("a.zip", "--folder out"));
  ASSERT_TRUE(Seen("dialog Stowly Self-Extractor [sfx]"));
  // Without a window manager the keys go to the window under the pointer, at the centre.
  Area dialog = WindowArea(MainDialog);
  w.Put("out/a.txt", ToBytesOf("old"));
  Keys(MainDialog, "Return");
  // While the question waits, the meter has not been shown: none of it may stand below the
  // status line (a hidden meter once painted itself there at every write).
  WindowArea(Box);
  usleep(200000);
  Area band{dialog.x, dialog.y + dialog.height * 7 / 8, dialog.width, dialog.height / 8};
  Dump screen = Screen();
  EXPECT_EQ(screen.Count(0xFFFFFF, band) + screen.Count(0x000080, band), 0);
  Keys(Box, "Return");  // Yes
  ASSERT_TRUE(Seen("status 1 Dateien erfolgreich"));
  EXPECT_EQ(w.Files("out").at("a.txt").contents, ToBytesOf("a"));
  Keys(Box, "Escape");  // Escape on the success box answers OK
  ASSERT_TRUE(Seen("box Stowly Self-Extractor | none | ok | 1 Dateien erfolgreich mit Unzip entpackt -> ok"));
  Keys(MainDialog, "Escape");
  EXPECT_TRUE(Seen("exit 0"));
}

// Unattended under X11 every run ends by itself, the success box left out as the design has
// it; only the password dialog, where no password was given, waits for the person (who cancels
// it here, and then closes the dialog that no run followed).
TEST_F(X11, UnattendedRunsEndByThemselves) {
  std::string sfx = MakeEncryptedSelfExtractor(w);
  for (const UnattendedRun& run : UnattendedRuns(Seat::X11, w)) {
    SCOPED_TRACE(run.arguments);
    for (const char* file : {"t", "code", "out", "err", "transcript"}) RunShell("rm -rf '" + w.Path(file) + "'");
    X("sh -c \"cd '" + w.path() + "' && STOWLY_TRANSCRIPT=transcript '" + sfx + "' " + run.arguments +
      " < /dev/null > out 2> err; echo \\$? > code\" &");
    if (run.passwordAsked) {
      ASSERT_TRUE(Seen("dialog Stowly Self-Extractor - Kennwort"));
      Keys("Kennwort", "Escape");
      ASSERT_TRUE(Seen("end dialog Stowly Self-Extractor - Kennwort -> 0"));
      Keys(MainDialog, "Escape");
    }
    Bytes code;
    for (int i = 0; i < 200 && code.empty(); i++, usleep(50000))
      if (access(w.Path("code").c_str(), R_OK) == 0) code = ReadFile(w.Path("code"));
    EXPECT_EQ(code, ToBytesOf(std::to_string(run.exitCode) + "\n")) << "it waited";
    EXPECT_EQ(ReadFile(w.Path("err")), ToBytesOf(run.err));
    EXPECT_EQ(ReadFile(w.Path("out")), ToBytesOf(run.stays.empty() ? "" : run.stays + "\n"));
    if (run.exitCode == 0) {
      EXPECT_FALSE(TranscriptHas(w.Path("transcript"), "box ")) << "no box where nothing went wrong";
    }
    std::vector<std::string> files;
    for (const auto& file : w.Files("t")) files.push_back(file.first);
    EXPECT_EQ(files, run.filesWritten ? EncryptedFiles() : std::vector<std::string>{});
  }
}

// --nox11 keeps the dialog in the terminal although DISPLAY names a server that answers.
TEST_F(X11, NoX11KeepsTheDialogInTheTerminal) {
  if (!ToolAvailable("tmux")) GTEST_SKIP() << "tmux is not installed (the test command installs it)";
  std::string sfx = w.Make("a.zip", "--folder out"), tmux = "tmux -L stowly-x11-" + std::to_string(getpid()) + " ";
  ASSERT_TRUE(RunShell(tmux + "new-session -d -s t -x 80 -y 24 \"cd '" + w.path() + "' && DISPLAY=" + screen_.display() +
                       " STOWLY_TRANSCRIPT=transcript '" + sfx + "' --nox11; sleep 5\""));
  ASSERT_TRUE(Seen("dialog Stowly Self-Extractor [sfx]"));
  std::string screen;
  for (int i = 0; i < 100 && screen.find("Unzip-Verzeichnis:") == std::string::npos; i++, usleep(50000)) {
    RunShell(tmux + "capture-pane -t t -p > '" + w.Path("screen") + "'");
    Bytes b = ReadFile(w.Path("screen"));
    screen.assign(b.begin(), b.end());
  }
  EXPECT_NE(screen.find("Unzip-Verzeichnis:"), std::string::npos) << screen;
  EXPECT_TRUE(Windows().empty());
  RunShell(tmux + "kill-server");
}

// What a window manager reads: the caption in UTF-8 beside its Latin-1 form, the class, the
// kind of window, a fixed size; a box is a dialog kept above its owner.
TEST_F(X11, WindowsDescribeThemselvesToTheWindowManager) {
  Start(w.Make("a.zip", "--folder out --caption 'Größe – €'"));
  ASSERT_TRUE(Seen("dialog Größe"));
  for (int i = 0; i < 100 && Windows().empty(); i++) usleep(50000);
  std::string window = Windows().at(0);
  std::string props = Properties(window);
  for (const char* expected : {"_NET_WM_NAME(UTF8_STRING) = \"Größe – €\"", "WM_NAME(STRING) = \"Größe ? ?\"", "WM_CLASS(STRING) = \"stowly-sfx\", \"Stowly-sfx\"",
                               "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL", "program specified minimum size",
                               "program specified maximum size"})
    EXPECT_NE(props.find(expected), std::string::npos) << expected << "\n" << props;
  Keys("Größe", "alt+i");
  for (int i = 0; i < 100 && Windows().size() < 2; i++) usleep(50000);
  std::vector<std::string> windows = Windows();
  ASSERT_EQ(windows.size(), 2u);
  props = Properties(windows[0] == window ? windows[1] : windows[0]);
  EXPECT_NE(props.find("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << props;
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(window));
  EXPECT_NE(props.find(std::string("WM_TRANSIENT_FOR(WINDOW): window id # ") + hex), std::string::npos) << props;
}

// The folder field: Shift+Home selects back to the start, typing replaces the selection, the
// euro sign arrives like any other character, Ctrl+V pastes the clipboard and the middle
// button the primary selection where it clicks (at the end); Alt+Ü ticks the overwrite option.
TEST_F(X11, TheFolderFieldAndAMnemonicBeyondAscii) {
  // Keys of their own for the two characters, as a German keyboard has them: xdotool would
  // otherwise map them for a moment only, racing the program's reading of the keyboard.
  X("xmodmap -e 'keycode 93 = udiaeresis Udiaeresis' -e 'keycode 97 = EuroSign'");
  Start(w.Make("a.zip", "--folder out"));
  ASSERT_TRUE(Seen("dialog Stowly"));
  Keys(MainDialog, "End shift+Home");
  X("xdotool type 'ziel€'");
  Select("clipboard", "-kopiert");
  X("xdotool key ctrl+v alt+udiaeresis");
  Select("primary", "-mitte");
  X(std::string("xdotool search --onlyvisible --name '") + MainDialog + "' mousemove --window %1 250 70 click 2");
  w.Put("ziel€-kopiert-mitte/a.txt", ToBytesOf("alt"));
  X("xdotool key Return");
  ASSERT_TRUE(Seen("status 1 Dateien erfolgreich")) << "no overwrite question: the option is ticked";
  EXPECT_EQ(w.Files("ziel€-kopiert-mitte").at("a.txt").contents, ToBytesOf("a"));
}

// On a screen of 192 dots per inch the dialog is twice as large as on one of 96.
TEST_F(X11, TheDialogFollowsTheScreensDensity) {
  std::map<std::string, std::pair<int, int>> sizes;
  for (const char* dpi : {"96", "192"}) {
    StartServer(dpi);
    Start(w.Make("a.zip", "--folder out", std::string("sfx") + dpi));  // the last one may not have ended yet
    Area dialog = WindowArea(MainDialog);
    sizes[dpi] = {dialog.width, dialog.height};
  }
  EXPECT_NEAR(sizes["192"].first, 2 * sizes["96"].first, sizes["96"].first / 5);
  EXPECT_NEAR(sizes["192"].second, 2 * sizes["96"].second, sizes["96"].second / 5);
}

// The Help box wraps its two paragraphs within 5/8 of the screen's width and grows to hold
// them; a stop box draws its icon.
TEST_F(X11, ABoxGrowsToHoldALongText) {
  Start(w.Make("a.zip", "--folder out"));
  ASSERT_TRUE(Seen("dialog Stowly"));
  Keys(MainDialog, "alt+h");
  Area box = WindowArea(Box);
  EXPECT_LE(box.width, 1024 * 5 / 8 + 50);
  EXPECT_GE(box.height, 4 * 13 + 50) << "two lines of the first paragraph, a blank one and the second";
  Keys(Box, "Escape");
  ASSERT_TRUE(Seen("box Stowly Self-Extractor | none | ok | Zum Entpacken"));
  EXPECT_EQ(Screen().Count(0xFF0000), 0);
  Keys(MainDialog, "alt+v BackSpace Return");  // the folder emptied: a stop box
  Area stop = WindowArea(Box);
  int red = 0;
  for (int i = 0; i < 100 && (red = Screen().Count(0xFF0000)) <= 200; i++) usleep(50000);
  EXPECT_GT(red, 200) << "the stop icon's red disc";
  // Its short text would make it narrower than a title bar needs for "Stowly Self-Extractor"
  // in a bold face (about 150 pixels at 96 dots per inch) beside an icon and three buttons.
  EXPECT_GE(stop.width, 150 + 80);
  Keys(Box, "Escape");
  ASSERT_TRUE(Seen("box Stowly Self-Extractor | stop | ok | Kein Verzeichnis angegeben. -> ok"));
  Keys(MainDialog, "Escape");
  EXPECT_TRUE(Seen("end dialog Stowly Self-Extractor [sfx]"));
}

// On a screen of 192 dots per inch (Xft.dpi, as a desktop sets it) the meter is wider than 655
// pixels: its filled part grows through the run and stands near the end before the question
// about the last file, where it once fell back to a few per cent.
TEST_F(X11, TheMeterFillsToTheEndOnADenseScreen) {
  X("sh -c \"echo 'Xft.dpi: 192' | xrdb -merge\"");
  w.PutLongRunArchive("long.zip", 2048);  // whole steps of 2,048 bytes: the meter ends near 100
  w.Put("out/long/3999.txt", ToBytesOf("alt"));  // the last entry asks, with the meter moved first
  Start(w.Make("long.zip", "--folder out"), "STOWLY_CLOCK=virtual");
  ASSERT_TRUE(Seen("dialog Stowly"));
  Area dialog = WindowArea(MainDialog);
  ASSERT_GT(dialog.width, 700) << "Xft.dpi was not taken";
  Area band{dialog.x, dialog.y + dialog.height * 3 / 4, dialog.width, dialog.height / 4};
  Keys(MainDialog, "Return");
  ASSERT_TRUE(Seen("meter shown"));
  std::vector<int> filled;
  for (int i = 0; i < 600 && !WindowShown(Box); i++) filled.push_back(LongestRun(Screen(), 0x000080, band));
  WindowArea(Box);
  int last = 0;
  for (int i = 0; i < 100 && (last = LongestRun(Screen(), 0x000080, band)) <= 655; i++) usleep(50000);
  filled.push_back(last);
  EXPECT_GT(filled.back(), 655) << "the filled part at the last entry";
  for (size_t i = 1; i < filled.size(); i++) EXPECT_GE(filled[i], filled[i - 1]) << "sample " << i << " of " << filled.size();
  Keys(Box, "Return");  // Yes
  ASSERT_TRUE(Seen("status 4000 Dateien erfolgreich"));
  Keys(Box, "Escape");
  Keys(MainDialog, "Escape");
  EXPECT_TRUE(Seen("exit 0"));
}

// The folder field under the mouse and keys: three clicks select all of it, two the word under
// the pointer, Ctrl+A all again (a second run goes where that field said).
TEST_F(X11, SelectingInTheFolderField) {
  Start(w.Make("a.zip", "--folder alt/alt"));
  ASSERT_TRUE(Seen("dialog Stowly"));
  X("xdotool search --sync --onlyvisible --name '" + std::string(MainDialog) + "' windowfocus --sync");
  std::string field = std::string("xdotool search --onlyvisible --name '") + MainDialog + "' mousemove --window %1 ";
  X(field + "30 72 click --repeat 3 --delay 80 1");
  X("xdotool type 'erst/zweit'");
  X(field + "58 72 click --repeat 2 --delay 80 1");  // on "zweit"
  X("xdotool type 'drei'");
  X("xdotool key Return");
  ASSERT_TRUE(Seen("status 1 Dateien erfolgreich"));
  EXPECT_EQ(w.Files("erst/drei").size(), 1u) << ::testing::PrintToString(w.Listing(""));
  Keys(Box, "Escape");
  Keys(MainDialog, "alt+v End ctrl+a");
  X("xdotool type 'ganz'");
  X("xdotool key alt+u");  // Enter is Close now
  for (int i = 0; i < 100 && w.Files("ganz").empty(); i++) usleep(50000);
  EXPECT_EQ(w.Files("ganz").size(), 1u) << ::testing::PrintToString(w.Listing(""));
}

// The meter's filled part is navy on the screen while the run goes on, and it grows.
TEST_F(X11, TheMeterReachesTheScreenDuringARun) {
  w.PutLongRunArchive("long.zip", 12288);  // long enough for several looks at the screen on workers
  Start(w.Make("long.zip", "--folder out"), "STOWLY_CLOCK=virtual");  // the meter shows after 500 looks
  ASSERT_TRUE(Seen("dialog Stowly"));
  X("xdotool search --sync --onlyvisible --name 'Stowly Self-Extractor' > /dev/null");
  int navyBefore = Screen().Count(0x000080);
  Keys(MainDialog, "Return");
  ASSERT_TRUE(Seen("meter shown"));
  std::set<int> navyAreas;
  for (int i = 0; i < 400 && !TranscriptHas(w.Path("transcript"), "meter hidden"); i++)
    navyAreas.insert(Screen().Count(0x000080) - navyBefore);
  navyAreas.erase(0);
  EXPECT_GE(navyAreas.size(), 2u) << "the filled part in COLOR_HIGHLIGHT, moving";
  ASSERT_TRUE(Seen("status 4000 Dateien erfolgreich"));
  EXPECT_EQ(Screen().Count(0x000080), navyBefore) << "no meter left once it is hidden";
  Keys(Box, "Escape");
  Keys(MainDialog, "Escape");
  EXPECT_TRUE(Seen("exit 0"));
}
}  // namespace
