// The terminal display under tmux: the dialog in character cells, driven by real key presses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <vector>

#include "support/deflate_streams.h"
#include "support/self_extractor_run.h"
#include "support/unattended_runs.h"

namespace {
class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolAvailable("tmux")) GTEST_SKIP() << "tmux is not installed (the test command installs it)";
    socket_ = "stowly-test-" + std::to_string(getpid());
    w.Put("content/a.txt", ToBytesOf("a"));
    w.Shell("cd content && zip -q ../a.zip a.txt");
  }
  void TearDown() override { RunShell(Tmux("kill-server") + " 2>/dev/null"); }
  std::string Tmux(const std::string& command) { return "tmux -L " + socket_ + " " + command; }
  // The self-extractor in a pane of its own (of `columns` x `rows`); its process id in the
  // file "pid", and after it ended its exit code in "code" and the terminal's modes in "modes".
  void Start(const std::string& sfx, const std::string& environment = "", int columns = 100, int rows = 30) {
    std::string inner = "cd '" + w.path() + "' && " + environment + " STOWLY_TRANSCRIPT='" + w.Path("transcript") +
                        "' sh -c 'echo \\$\\$ > pid; exec \\\"" + sfx + "\\\"'; echo \\$? > code; stty -a > modes; sleep 5";
    ASSERT_TRUE(RunShell(Tmux("new-session -d -s t -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " \"" +
                              inner + "\"")));
  }
  void Keys(const std::string& keys) { RunShell(Tmux("send-keys -t t " + keys)); }
  bool Seen(const std::string& prefix) { return TranscriptShows(w.Path("transcript"), prefix); }
  // Clicks of the first button where `text` first stands on the screen (`offset` characters
  // into it), as a terminal reports them: one report at a time, or each press with its release
  // in one write, as a slow connection delivers them.
  void Click(const std::string& text, int offset = 0, int times = 1, bool together = false) {
    std::string screen = Screen();
    size_t at = screen.find(text);
    ASSERT_NE(at, std::string::npos) << text;
    std::string before = screen.substr(0, at);
    int row = static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    std::string line = before.substr(before.rfind('\n') + 1);
    int column = offset;
    for (unsigned char c : line) column += (c & 0xC0) != 0x80;  // characters, not bytes
    auto report = [&](char button) {
      return std::string("\x1b[M") + button + static_cast<char>(33 + column) + static_cast<char>(33 + row);
    };
    for (int i = 0; i < times; i++) {
      std::string press = report(' '), release = report('#');
      if (together) press += release;
      RunShell(Tmux("send-keys -t t -l '" + press + "'"));
      if (!together) RunShell(Tmux("send-keys -t t -l '" + release + "'"));
    }
  }
  // The screen's text; with `attributes`, the escape sequences of its colours too.
  std::string Screen(bool attributes = false) {
    RunShell(Tmux(attributes ? "capture-pane -e -t t -p" : "capture-pane -t t -p") + " > '" + w.Path("screen") + "'");
    Bytes b = ReadFile(w.Path("screen"));
    return std::string(b.begin(), b.end());
  }
  // The screen once it shows `text`, or as it is after a few seconds: a busy machine may take
  // a while to draw after a start or a key.
  std::string ScreenWith(const std::string& text) {
    std::string screen;
    for (int i = 0; i < 100 && (screen = Screen()).find(text) == std::string::npos; i++) usleep(50000);
    return screen;
  }
  bool ShowsSoon(const std::string& text) { return ScreenWith(text).find(text) != std::string::npos; }
  // A file the shell writes, once it holds something.
  Bytes WrittenSoon(const std::string& name) {
    auto contents = [&] { return access(w.Path(name).c_str(), R_OK) == 0 ? ReadFile(w.Path(name)) : Bytes(); };
    Bytes written;
    for (int i = 0; i < 100 && (written = contents()).empty(); i++) usleep(50000);
    return written;
  }
  SfxWorkspace w;
  std::string socket_;
};

TEST_F(Terminal, TheDialogInCellsAndARunByTheKeyboard) {
  Start(w.Make("a.zip", "--folder out"));
  ASSERT_TRUE(Seen("dialog Stowly Self-Extractor [sfx]"));
  std::string screen = Screen();
  EXPECT_NE(screen.find("Stowly Self-Extractor [sfx]"), std::string::npos);
  EXPECT_NE(screen.find("Unzip-Verzeichnis:"), std::string::npos);
  EXPECT_NE(screen.find("[ ] Dateien ohne Nachfrage Überschreiben"), std::string::npos);
  EXPECT_NE(Screen(true).find("Unzip-\x1b[4mV"), std::string::npos) << "the mnemonic letter underlined";
  Keys("Tab Space");  // the check box, by the keyboard
  EXPECT_TRUE(ShowsSoon("[X] Dateien ohne Nachfrage"));
  Click("[X] Dateien");  // and back with the mouse
  EXPECT_TRUE(ShowsSoon("[ ] Dateien ohne Nachfrage"));
  Click("[ ] Dateien", 0, 1, true);
  EXPECT_TRUE(ShowsSoon("[X] Dateien ohne Nachfrage"));
  Click("[X] Dateien", 0, 1, true);
  EXPECT_TRUE(ShowsSoon("[ ] Dateien ohne Nachfrage"));
  Keys("M-u");  // Alt+U: Unzip
  ASSERT_TRUE(Seen("status 1 Dateien erfolgreich"));
  EXPECT_NE(Screen().find("1 Dateien erfolgreich mit Unzip entpackt"), std::string::npos);
  Keys("Enter");
  ASSERT_TRUE(Seen("box Stowly Self-Extractor | none | ok | 1 Dateien"));
  Keys("Escape");
  ASSERT_TRUE(Seen("exit 0"));
  EXPECT_EQ(w.Files("out").size(), 1u);
}

// A name's control characters are drawn as such, never sent: an escape sequence in a name
// neither retitles the terminal nor clears its screen.
TEST_F(Terminal, NamesWithControlCharactersReachTheScreenHarmlessly) {
  const std::string name = "t\x1b]2;forged\x07\x1b[2J\x1b[Hwiped\xc2\x9b" "2J";
  w.Put("ctl/" + name, ToBytesOf("old"));
  w.Put("ctl-content/" + name, ToBytesOf("new"));
  w.Shell("cd ctl-content && zip -q ../ctl.zip *");
  Start(w.Make("ctl.zip", "--folder ctl"));
  ASSERT_TRUE(Seen("dialog Stowly Self-Extractor"));
  Keys("M-u");
  std::string screen = ScreenWith("vorhanden");
  EXPECT_NE(screen.find("ctl/t\xEF\xBF\xBD]2;forged\xEF\xBF\xBD\xEF\xBF\xBD[2J\xEF\xBF\xBD[Hwiped\xEF\xBF\xBD" "2J"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Stowly Self-Extractor [sfx]"), std::string::npos) << screen;  // the dialog still stands
  RunShell(Tmux("display-message -p -t t '#{pane_title}'") + " > '" + w.Path("title") + "'");
  Bytes title = ReadFile(w.Path("title"));
  EXPECT_EQ(std::string(title.begin(), title.end()).find("forged"), std::string::npos);
  Keys("Escape");
  EXPECT_TRUE(Seen("box Stowly Self-Extractor | none | yesnocancel | Datei ctl/t\\x1b]2;forged\\x07\\x1b[2J\\x1b[Hwiped\\u009b2J"));
}

// A crash gives the terminal back as it was before the program ends by its signal.
TEST_F(Terminal, AFatalSignalRestoresTheTerminal) {
  Start(w.Make("a.zip", "--folder out"));
  ASSERT_TRUE(Seen("dialog Stowly Self-Extractor [sfx]"));
  Bytes pid = ReadFile(w.Path("pid"));
  ASSERT_TRUE(RunShell("kill -SEGV " + std::string(pid.begin(), pid.end())));
  Bytes modes = WrittenSoon("modes");
  std::string text(modes.begin(), modes.end());
  EXPECT_NE(text.find(" icanon "), std::string::npos) << text;
  EXPECT_NE(text.find(" echo "), std::string::npos) << text;
  EXPECT_EQ(Screen().find("Unzip-Verzeichnis:"), std::string::npos);  // the full screen was left
}

// Alt with a letter beyond ASCII is a mnemonic: Alt+Ü ticks "Dateien ohne Nachfrage &Überschreiben".
TEST_F(Terminal, AltWithALetterOfTheCodePage) {
  Start(w.Make("a.zip", "--folder out"));
  ASSERT_TRUE(Seen("dialog Stowly Self-Extractor [sfx]"));
  Keys("M-ü");
  EXPECT_TRUE(ShowsSoon("[X] Dateien ohne Nachfrage Überschreiben")) << Screen();
  EXPECT_FALSE(TranscriptHas(w.Path("transcript"), "end dialog"));
}

// The overwrite question for a long path wraps over lines and shows all of it.
TEST_F(Terminal, ALongQuestionShowsTheWholePath) {
  std::string folder = "ein/sehr/langer/Pfad/mit/vielen/Unterordnern/der/nicht/in/eine/Zeile/passt";
  w.Put("content/" + folder + "/Datei-mit-einem-langen-Namen.txt", ToBytesOf("neu"));
  w.Shell("cd content && zip -qr ../long.zip ein");
  w.Put("out/" + folder + "/Datei-mit-einem-langen-Namen.txt", ToBytesOf("alt"));
  Start(w.Make("long.zip", "--folder out"), "", 60, 20);
  ASSERT_TRUE(Seen("dialog Stowly"));
  Keys("Enter");
  std::string screen = ScreenWith("Überschreiben ?");
  // The box's lines, between its own frame (the second one on the screen), run together.
  std::vector<std::vector<std::string>> rows;
  for (size_t at = 0, end; (end = screen.find('\n', at)) != std::string::npos; at = end + 1) {
    rows.emplace_back();
    for (size_t i = at; i < end; i++)
      if ((screen[i] & 0xC0) != 0x80) rows.back().push_back(screen.substr(i, 1));
      else rows.back().back() += screen[i];
  }
  size_t top = 0, left = 0, right = 0;
  for (size_t r = 0; r < rows.size() && !right; r++)
    for (size_t c = 1; c < rows[r].size(); c++)
      if (rows[r][c] == "┌") left = c, top = r;
      else if (rows[r][c] == "┐" && left) right = c;
  std::string joined;
  for (size_t r = top + 1; r < rows.size() && rows[r].size() > right && rows[r][left] == "│"; r++) {
    std::string inner;
    for (size_t c = left + 1; c < right; c++) inner += rows[r][c];
    inner.erase(0, inner.find_first_not_of(' '));
    inner.erase(inner.find_last_not_of(' ') + 1);
    joined += inner;
  }
  EXPECT_NE(joined.find("out/" + folder + "/Datei-mit-einem-langen-Namen.txt"), std::string::npos) << screen;
}

// The line with any of the check box's label shows its state too, scrolled off or not.
void ExpectCheckBoxState(const std::string& screen, const char* state) {
  size_t label = screen.find("Nachfrage");
  if (label == std::string::npos) return;
  std::string line = screen.substr(screen.rfind('\n', label) + 1, label - screen.rfind('\n', label));
  EXPECT_NE(line.find(state), std::string::npos) << state << "\n" << screen;
}

// Shrunk to 45 x 16 while it runs, narrower than the dialog can become, the terminal shows
// the dialog anew, scrolled so that each control the focus reaches stands whole on the
// screen, a check box with its state.
TEST_F(Terminal, ASmallTerminalReachesEveryControl) {
  Start(w.Make("a.zip", "--folder out"));
  ASSERT_TRUE(Seen("dialog Stowly Self-Extractor [sfx]"));
  RunShell(Tmux("resize-window -t t -x 45 -y 16"));
  usleep(300000);
  std::string screen = Screen();
  EXPECT_NE(screen.find("┌──"), std::string::npos) << screen;
  for (const char* control : {"[ ] Dateien ohne Nachfrage Überschreiben", "Unzip", "Stowly starten", "Schließen", "Hilfe", "Info"}) {
    Keys("Tab");
    screen = ScreenWith(control);
    EXPECT_NE(screen.find(control), std::string::npos) << control << "\n" << screen;
    ExpectCheckBoxState(screen, "[ ]");
    for (size_t at = 0, end; (end = screen.find('\n', at)) != std::string::npos; at = end + 1)
      EXPECT_LE(std::count_if(screen.begin() + at, screen.begin() + end, [](char c) { return (c & 0xC0) != 0x80; }), 45);
  }
  Keys("Tab Tab Space");  // the folder, the check box: ticked where it can be seen
  EXPECT_TRUE(ShowsSoon("[X] Dateien ohne Nachfrage")) << Screen();
  Keys("Tab");  // on to the buttons: scrolled right, the ticked box cut off on the left
  screen = ScreenWith("[X] …");
  EXPECT_NE(screen.find("[X] …"), std::string::npos) << screen;
  EXPECT_NE(screen.find("◀"), std::string::npos) << screen;
}

// The text of the dialog's left column, row by row joined by blanks: from the frame on the
// left to the first gap of two blanks or more (behind which the buttons stand).
std::string LeftColumn(const std::string& screen) {
  std::string joined;
  for (size_t at = 0, end; (end = screen.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = screen.substr(at, end - at);
    size_t frame = line.find("│");
    if (frame == std::string::npos) continue;
    line = line.substr(frame + std::string("│").size());
    line.erase(0, line.find_first_not_of(' '));
    line = line.substr(0, line.find("  "));
    if (!line.empty()) joined += (joined.empty() ? "" : " ") + line;
  }
  return joined;
}

size_t Characters(const std::string& utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The dialog is laid out for the terminal it has: the whole prompt wraps within its width,
// every button's label is on the screen with nothing to scroll to, and a large terminal shows
// the template's own layout (68 columns inside the frame), centred.
TEST_F(Terminal, TheDialogIsLaidOutForTheTerminalsSize) {
  std::string sfx = w.Make("a.zip", "--folder out", "setup-programm.sfx");
  struct Size {
    int columns, rows;
  } sizes[] = {{80, 24}, {60, 20}, {200, 60}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Start(sfx, "", size.columns, size.rows);
    ASSERT_TRUE(Seen("dialog Stowly Self-Extractor [setup-programm.sfx]"));
    const char* const labels[] = {"Unzip", "Stowly starten", "Schließen", "Info", "Hilfe", "[ ] Dateien ohne Nachfrage Überschreiben"};
    std::string screen;
    for (const char* label : labels) screen = ScreenWith(label);  // drawn control by control
    EXPECT_NE(LeftColumn(screen).find("Klicken Sie auf \"Unzip\", um alle Dateien in setup-programm.sfx in das angegebene "
                                      "Verzeichnis zu entpacken. Unzip-Verzeichnis:"),
              std::string::npos)
        << screen;
    for (const char* label : labels) EXPECT_NE(screen.find(label), std::string::npos) << label << "\n" << screen;
    for (const char* arrow : {"◀", "▶", "▲", "▼"}) EXPECT_EQ(screen.find(arrow), std::string::npos) << arrow << "\n" << screen;
    if (size.columns == 200) {
      std::string top = screen.substr(screen.find("┌"), screen.find("┐") + std::string("┐").size() - screen.find("┌"));
      EXPECT_EQ(Characters(top), 70u);
      EXPECT_EQ(Characters(screen.substr(screen.rfind('\n', screen.find("┌")) + 1, screen.find("┌") - screen.rfind('\n', screen.find("┌")) - 1)), 65u);
    }
    Keys("Escape");
    ASSERT_TRUE(Seen("exit 1"));
    RunShell(Tmux("kill-server"));
    socket_ += "-next";  // the killed server may still hold its socket while it goes
    RunShell("rm -f '" + w.Path("transcript") + "'");
  }
}

std::string WithoutBlanks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// Every character of the command after unpacking stands on the screen, whatever its length: in
// the check box's label up to ten characters (wrapping below it where the line is full), else
// in the line below it, which wraps too. A label of 5 to 10 characters was cut to its first 4.
TEST_F(Terminal, TheRunAfterCommandShowsWholeAtEveryLength) {
  const std::string command = "./setup.sh --prefix=/opt/stowly --yes -q";
  for (size_t length = 1; length <= command.size(); length++) {
    std::string shown = command.substr(0, length);
    for (const auto& size : {std::make_pair(80, 24), std::make_pair(120, 40)}) {
      if (size.first == 120 && length % 3 != 0) continue;  // every third length is enough for the larger terminal
      SCOPED_TRACE(shown + " at " + std::to_string(size.first) + " columns");
      Start(w.Make("a.zip", "--folder out --run '" + shown + "'"), "", size.first, size.second);
      ASSERT_TRUE(Seen("dialog Stowly Self-Extractor [sfx]"));
      ScreenWith("Hilfe");
      std::string screen = ScreenWith(shown.substr(shown.find_last_of(' ') + 1));  // its line is drawn last
      std::string column = WithoutBlanks(LeftColumn(screen));
      EXPECT_NE(column.find(WithoutBlanks("[X] Nach dem Unzip-Vorgang ausführen:" + (length <= 10 ? shown : ""))), std::string::npos)
          << screen;
      EXPECT_NE(column.find(WithoutBlanks(shown)), std::string::npos) << screen;
      EXPECT_EQ(screen.find("…"), std::string::npos) << screen;
      Keys("Escape");
      ASSERT_TRUE(Seen("exit 1"));
      RunShell(Tmux("kill-session -t t"));
      RunShell("rm -f '" + w.Path("transcript") + "'");
    }
  }
}

// Outside UTF-8 (LC_ALL=C in a UTF-8 terminal) the screen holds ASCII only: frames of "+", "-"
// and "|", and each letter beyond ASCII spelled as usual, in German and in English (which
// "auto" takes for the C locale), in the texts and in names.
TEST_F(Terminal, TheCLocaleGetsAsciiOnly) {
  const struct {
    std::string options, name;
    std::vector<const char*> texts;
  } cases[] = {
      {"--folder out", "sfx", {"+---", "| ", "Schliessen", "[ ] Dateien ohne Nachfrage Ueberschreiben", "Hilfe"}},
      {"--language auto --folder out", "setup-grün", {"+---", "Close", "[ ] Overwrite files without prompting", "Help", "setup-gruen"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    RunShell("rm -f '" + w.Path("transcript") + "'");
    Start(w.Make("a.zip", c.options, c.name), "LC_ALL=C");
    ASSERT_TRUE(Seen("dialog Stowly Self-Extractor [" + c.name + "]"));
    std::string screen;
    for (const char* text : c.texts) screen = ScreenWith(text);  // drawn control by control
    EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) << screen;
    for (const char* text : c.texts) EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
    Keys("Escape");
    ASSERT_TRUE(Seen("exit 1"));
    RunShell(Tmux("kill-session -t t"));
  }
}

// Without cursor addressing no dialog is drawn blind: one line says what unpacks without one,
// at once, and the code is 3; unattended, the same terminal unpacks.
TEST_F(Terminal, ADumbTerminalRefusesTheDialog) {
  std::string sfx = w.Make("a.zip", "--folder out");
  ASSERT_TRUE(RunShell(Tmux("new-session -d -s t -x 80 -y 24 \"cd '" + w.path() + "' && TERM=dumb '" + sfx +
                            "' 2> refused; echo \\$? > code; TERM=dumb '" + sfx + "' /AUTO 2> /dev/null; echo \\$? > auto; sleep 5\"")));
  ASSERT_EQ(WrittenSoon("code"), ToBytesOf("3\n")) << "it waited for keys";
  Bytes text = ReadFile(w.Path("refused"));
  std::string refused(text.begin(), text.end());
  EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 1) << refused;
  for (const char* hint : {"TERM=dumb", "/AUTO [ORDNER]", "--target"}) EXPECT_NE(refused.find(hint), std::string::npos) << refused;
  EXPECT_EQ(WrittenSoon("auto"), ToBytesOf("0\n"));
  EXPECT_EQ(w.Files("out").size(), 1u);
}

// The folder field: Ctrl+A selects it all, a double click the word under it.
TEST_F(Terminal, CtrlAAndADoubleClickSelectInTheField) {
  Start(w.Make("a.zip", "--folder alt/alt"));
  ASSERT_TRUE(Seen("dialog Stowly Self-Extractor [sfx]"));
  Keys("End C-a n e u / w o r t");  // all of it replaced
  ASSERT_TRUE(ShowsSoon("neu/wort")) << Screen();
  Click("neu/wort", 5, 2);  // a double click on "wort"
  Keys("e n d e");
  EXPECT_TRUE(ShowsSoon("neu/ende")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(Seen("status 1 Dateien erfolgreich"));
  EXPECT_EQ(w.Files("neu/ende").size(), 1u);
}

// An unattended run leaves its summary on the screen, and the command after it owns the
// terminal: its question shows, what is typed reaches it, and its status is the exit code.
TEST_F(Terminal, TheCommandAfterUnpackingOwnsTheTerminal) {
  w.Put("ask/ask.sh", ToBytesOf("printf 'Wie heißen Sie? '; read name; echo \"$name\" > name.txt; exit 5\n"));
  w.Shell("cd ask && zip -q ../ask.zip ask.sh");
  Start(w.Make("ask.zip", "--auto --folder out --run 'sh ask.sh'"));
  std::string screen = ScreenWith("Wie heißen Sie?");
  EXPECT_NE(screen.find("1 Dateien erfolgreich mit Unzip entpackt: out\nWie heißen Sie?"), std::string::npos) << screen;
  Keys("Anna Enter");
  EXPECT_EQ(WrittenSoon("code"), ToBytesOf("5\n"));
  EXPECT_EQ(ReadFile(w.Path("out/name.txt")), ToBytesOf("Anna\n"));
  EXPECT_NE(Screen().find("Wie heißen Sie? Anna"), std::string::npos) << "typed with the terminal's own echo";
}

// The meter's line changes while the run goes on: its filled part, in colour, grows.
TEST_F(Terminal, TheMeterLineMovesDuringARun) {
  w.PutLongRunArchive("long.zip");
  Start(w.Make("long.zip", "--folder out"), "STOWLY_CLOCK=virtual");
  ASSERT_TRUE(Seen("dialog Stowly"));
  Keys("Enter");
  ASSERT_TRUE(Seen("meter shown"));
  std::set<std::string> meterLines;
  for (int i = 0; i < 400 && !TranscriptHas(w.Path("transcript"), "meter hidden"); i++) {
    std::string screen = Screen(true);
    size_t at = screen.find("Dekomprimiere ");
    if (at != std::string::npos) meterLines.insert(screen.substr(screen.rfind('\n', at) + 1, screen.find('\n', at) - screen.rfind('\n', at)));
  }
  EXPECT_GE(meterLines.size(), 2u);
  ASSERT_TRUE(Seen("status 4000 Dateien erfolgreich"));
}
}  // namespace

namespace {
// The maker shows how far it is on a line of standard error where that is a terminal, redrawn
// in place and cleared before its summary; where standard error is a file it writes no such line.
TEST_F(Terminal, TheMakersProgressLineOnATerminalOnly) {
  for (int i = 0; i < 40; i++) w.Put("tree/file" + std::to_string(i), RandomSample(300000));
  const std::string make = BinaryPath("stowly-mksfx") + " -o '" + w.Path("made") + "' '" + w.Path("tree") + "'";
  ASSERT_TRUE(RunShell(Tmux("new-session -d -s t -x 100 -y 10 \"cd '" + w.path() + "' && sleep 1; STOWLY_THREADS=1 " + make + "; echo done > finished; sleep 5\"")));
  ASSERT_TRUE(RunShell(Tmux("pipe-pane -t t -o \"cat > '" + w.Path("pane") + "'\"")));
  ASSERT_FALSE(WrittenSoon("finished").empty());
  Bytes logged = ReadFile(w.Path("pane"));
  std::string pane(logged.begin(), logged.end());
  EXPECT_NE(pane.find("\rstowly-mksfx: 0 entries, "), std::string::npos) << pane;
  EXPECT_NE(pane.find(" MiB written"), std::string::npos) << pane;
  std::string screen = Screen();
  EXPECT_EQ(screen.find("written"), std::string::npos) << screen;
  EXPECT_NE(screen.find(w.Path("made") + ": 40 entries, "), std::string::npos) << screen;
  ProgramResult toFile = RunCapturing(make);
  EXPECT_EQ(toFile.exitCode, 0);
  EXPECT_EQ(toFile.err, "");
}
}  // namespace

namespace {
// Unattended in a terminal: every run ends by itself, its summary left on the screen unless
// quiet; only the password dialog, where no password was given, waits for the person (who
// cancels it here, and then closes the dialog that no run followed).
TEST_F(Terminal, UnattendedRunsEndByThemselves) {
  std::string sfx = MakeEncryptedSelfExtractor(w);
  for (const UnattendedRun& run : UnattendedRuns(Seat::Terminal, w)) {
    SCOPED_TRACE(run.arguments);
    RunShell("rm -rf '" + w.Path("t") + "' '" + w.Path("code") + "' '" + w.Path("err") + "'");
    RunShell("rm -f '" + w.Path("transcript") + "'");
    std::string inner = "cd '" + w.path() + "' && clear && env -u DISPLAY STOWLY_TRANSCRIPT=transcript '" + sfx + "' " + run.arguments +
                        " 2> err; echo \\$? > code; sleep 5";
    ASSERT_TRUE(RunShell(Tmux("new-session -d -s t -x 80 -y 24 \"" + inner + "\"")));
    if (run.passwordAsked) {  // cancelled, the dialog stays for the person to close
      EXPECT_TRUE(Seen("dialog Stowly Self-Extractor - Kennwort"));
      Keys("Escape");
      EXPECT_TRUE(Seen("end dialog Stowly Self-Extractor - Kennwort -> 0"));
      Keys("Escape");
    }
    Bytes code = WrittenSoon("code");
    EXPECT_EQ(code, ToBytesOf(std::to_string(run.exitCode) + "\n"));
    EXPECT_EQ(ReadFile(w.Path("err")), ToBytesOf(run.err));
    std::string screen = Screen();
    if (!run.stays.empty()) EXPECT_EQ(screen.rfind(run.stays + "\n", 0), 0u) << screen;
    else EXPECT_EQ(screen.find_first_not_of("\n"), std::string::npos) << screen;
    std::vector<std::string> files;
    for (const auto& file : w.Files("t")) files.push_back(file.first);
    EXPECT_EQ(files, run.filesWritten ? EncryptedFiles() : std::vector<std::string>{});
    RunShell(Tmux("kill-session -t t"));
  }
}
}  // namespace

namespace {
// The button that Enter presses is marked; once the dialog is gone, one line stays: how many
// files went where, or that the run was aborted and how many files it wrote, with the last
// error box's text on standard error.
TEST_F(Terminal, WhatADialogRunLeavesInTheTerminal) {
  w.Put("blocked", ToBytesOf("a file where a folder should be\n"));
  struct Case {
    std::string folder;
    int exitCode;
    std::string stays, err;
  } cases[] = {
      {"out", 0, "1 Dateien erfolgreich mit Unzip entpackt: out\n", ""},
      {"blocked/x", 2, "Unzip-Vorgang abgebrochen: 0 Dateien in blocked/x entpackt\n",
       "stowly-sfx: Konnte blocked/x nicht erstellen - Unzip-Vorgang wird abgebrochen. Grund: Pfad nicht gefunden.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    RunShell("rm -f '" + w.Path("transcript") + "' '" + w.Path("code") + "'");
    std::string inner = "cd '" + w.path() + "' && clear && STOWLY_TRANSCRIPT=transcript '" + w.Make("a.zip", "--folder " + c.folder) +
                        "' 2> err; echo \\$? > code; sleep 5";
    ASSERT_TRUE(RunShell(Tmux("new-session -d -s t -x 80 -y 24 \"" + inner + "\"")));
    ASSERT_TRUE(Seen("dialog Stowly Self-Extractor [sfx]"));
    EXPECT_TRUE(ShowsSoon("[Unzip]")) << Screen();
    Keys("Enter");
    EXPECT_TRUE(ShowsSoon("[OK]")) << "the box's one button" << Screen();
    Keys("Enter");
    if (c.exitCode == 0) {
      EXPECT_TRUE(ShowsSoon("[Schließen]")) << "Close is the default button after a run\n" << Screen();
      Keys("Enter");
    }
    EXPECT_EQ(WrittenSoon("code"), ToBytesOf(std::to_string(c.exitCode) + "\n"));
    EXPECT_EQ(Screen().rfind(c.stays, 0), 0u) << Screen();
    EXPECT_EQ(ReadFile(w.Path("err")), ToBytesOf(c.err));
    RunShell(Tmux("kill-session -t t"));
  }
}
}  // namespace

namespace {
// An English self-extractor in the terminals people have: every label whole and no arrow
// (nothing lies beyond the screen), its mnemonics, its boxes, and the line it leaves.
TEST_F(Terminal, TheDialogInEnglishAt80x24And60x20) {
  std::string sfx = w.Make("a.zip", "--language en --folder out --run setup.sh", "setup-program.sfx");
  const char* const labels[] = {"Unzip", "Run Stowly", "Close", "Info", "Help", "[ ] Overwrite files without prompting",
                                "[X] Run after unzipping: setup.sh"};
  for (const auto& size : {std::make_pair(80, 24), std::make_pair(60, 20)}) {
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    RunShell("rm -f '" + w.Path("transcript") + "'");
    std::string inner = "cd '" + w.path() + "' && clear && STOWLY_TRANSCRIPT=transcript '" + sfx + "'; sleep 5";
    ASSERT_TRUE(RunShell(Tmux("new-session -d -s t -x " + std::to_string(size.first) + " -y " + std::to_string(size.second) +
                              " \"" + inner + "\"")));
    ASSERT_TRUE(Seen("dialog Stowly Self-Extractor [setup-program.sfx]"));
    std::string screen;
    for (const char* label : labels) screen = ScreenWith(label);
    EXPECT_NE(LeftColumn(screen).find("Click \"Unzip\" to unzip all files in setup-program.sfx to the folder given. "
                                      "Unzip to folder:"),
              std::string::npos)
        << screen;
    for (const char* label : labels) EXPECT_NE(screen.find(label), std::string::npos) << label << "\n" << screen;
    for (const char* arrow : {"◀", "▶", "▲", "▼"}) EXPECT_EQ(screen.find(arrow), std::string::npos) << arrow << "\n" << screen;
    EXPECT_NE(Screen(true).find("Unzip to \x1b[4mf"), std::string::npos) << "the mnemonic letter underlined";
    Keys("M-r");  // Alt+R: no command after unpacking
    EXPECT_TRUE(ShowsSoon("[ ] Run after unzipping: setup.sh"));
    Keys("M-u");
    if (size.first == 60) {  // the second run finds the file
      EXPECT_TRUE(ShowsSoon("exists. Overwrite?")) << Screen();
      EXPECT_NE(Screen().find("The file out/a.txt already"), std::string::npos) << Screen();
      for (const char* button : {"[Yes]", "No", "Cancel"}) EXPECT_NE(Screen().find(button), std::string::npos) << button;
      Keys("M-y");
    }
    ASSERT_TRUE(Seen("status 1 file(s) unzipped successfully"));
    EXPECT_TRUE(ShowsSoon("[OK]")) << Screen();
    EXPECT_NE(Screen().find("1 file(s) unzipped successfully"), std::string::npos);
    Keys("Enter");
    EXPECT_TRUE(ShowsSoon("[Close]")) << Screen();
    Keys("Enter");
    EXPECT_TRUE(ShowsSoon("1 file(s) unzipped successfully: out")) << Screen();
    RunShell(Tmux("kill-session -t t"));
  }

}

// A listing for a person has a heading in the file's language; one that a pipe reads has its
// entries' lines alone.
TEST_F(Terminal, TheListingsHeadingOnATerminalOnly) {
  std::string sfx = w.Make("a.zip", "");
  std::string inner = "cd '" + w.path() + "' && clear && '" + sfx + "' --list && '" + sfx + "' --list --language en && '" + sfx +
                      "' --list > piped; echo \\$? > code; sleep 5";
  ASSERT_TRUE(RunShell(Tmux("new-session -d -s t -x 80 -y 24 \"" + inner + "\"")));
  ASSERT_EQ(WrittenSoon("code"), ToBytesOf("0\n"));
  std::string screen = Screen();
  EXPECT_EQ(screen.rfind("     Größe  Datum      Zeit   Name\n", 0), 0u) << screen;
  EXPECT_NE(screen.find("\n      Size  Date       Time   Name\n"), std::string::npos) << screen;
  Bytes piped = ReadFile(w.Path("piped"));
  std::string listing(piped.begin(), piped.end());
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1) << listing;
  EXPECT_NE(listing.find("  a.txt\n"), std::string::npos) << listing;
}
}  // namespace
