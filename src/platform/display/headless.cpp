/*
 * Stands in for a screen: drawing goes into pixel arrays in memory, and a script's lines take the
 * place of the user's input. Message loops call Look and Wait, which hand the next line to Act;
 * that posts the messages a mouse or keyboard would cause, or sets a control's text. Once the
 * script is used up, Wait closes what is shown by itself. A line that doesn't fit the window on
 * show ends the process with exit code 3.
 */
#include "platform/display/headless.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/display/glob.h"
#include "platform/display/transcript.h"
#include "platform/kernel.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "platform/user/window_manager.h"

// The pixel at (x, y) is pixels[y * width + x].
struct Surface {
  HWND window;
  int width, height;
  std::vector<COLORREF> pixels;
};

namespace {
constexpr int GlyphWidth = 6, GlyphHeight = 13;

struct ScriptLine {
  int number;
  std::string verb, argument, rest;  // rest: everything after the argument
};

// Skipped blank and "#" lines still count, so `number` is the line's place in the file, as script
// errors report it.
std::vector<ScriptLine> ReadScript(const std::string& path) {
  std::vector<ScriptLine> lines;
  if (path.empty()) return lines;
  std::vector<std::string> texts;
  ReadLines(path, &texts);
  for (size_t i = 0; i < texts.size(); i++) {
    std::string& text = texts[i];
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos || text[start] == '#') continue;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    size_t end;
    std::vector<std::string> words = Words(text, start, 2, &end);
    // For "type 101 My Files" the rest is "My Files", its inner blank kept.
    size_t rest = text.find_first_not_of(" \t\r\v\f", end);
    ScriptLine line{static_cast<int>(i + 1), words.empty() ? "" : words[0], words.size() > 1 ? words[1] : "",
                    rest == std::string::npos ? "" : text.substr(rest)};
    lines.push_back(line);
  }
  return lines;
}

// Returns 0 for an unknown name, which Act reports as a script error. "Alt+x" gives 'X' with *alt
// set, since the key codes of letters are their ASCII capitals.
WPARAM KeyCode(const std::string& name, bool* alt) {
  *alt = false;
  std::string key = name;
  if (key.rfind("Alt+", 0) == 0) {
    *alt = true;
    key = key.substr(4);
  }
  if (key == "Enter") return VK_RETURN;
  if (key == "Escape") return VK_ESCAPE;
  if (key == "Tab") return VK_TAB;
  if (key == "Space") return VK_SPACE;
  if (key.size() == 1 && isalpha(static_cast<unsigned char>(key[0]))) return static_cast<WPARAM>(toupper(key[0]));
  return 0;
}

class HeadlessDisplay : public DisplayDriver {
 public:
  HeadlessDisplay(std::vector<ScriptLine> script, bool scripted, const std::string& transcriptPath, const std::string& refusal)
      : script_(std::move(script)), scripted_(scripted), transcript_(transcriptPath), refusal_(refusal) {}

  int LogPixelsY() const override { return 96; }
  int ScreenWidth() const override { return 1024; }
  int ScreenHeight() const override { return 768; }
  // Stays true after the script's last line; AnswersLeft is what turns false then.
  bool UserPresent() const override { return scripted_; }
  bool AnswersLeft() const override { return next_ < script_.size(); }
  // One cell size for whatever face and height are asked for, so five characters measure 30 units
  // wide.
  FontMetrics Font(const std::string&, int) const override { return {GlyphWidth, GlyphHeight}; }
  int TextWidth(const FontMetrics&, const std::string& ansi) const override {
    return GlyphWidth * static_cast<int>(AnsiCharacters(ansi).size());
  }

  Surface* CreateSurface(HWND window, int width, int height) override {
    return new Surface{window, width, height, std::vector<COLORREF>(static_cast<size_t>(width) * height, 0)};
  }
  void DestroySurface(Surface* surface) override { delete surface; }

  // Row by row with the bounds in locals: a pixel store could otherwise change them, as far as
  // the compiler knows, and the meter and the status line are filled at every move of a run.
  void Fill(Surface* s, const RECT& r, COLORREF colour) override {
    int left = std::max<int>(r.left, 0), right = std::min<int>(r.right, s->width);
    int top = std::max<int>(r.top, 0), bottom = std::min<int>(r.bottom, s->height);
    // A rectangle beside the surface has no columns left after clamping; one above or below it
    // simply gives the loop no rows.
    if (left >= right) return;
    for (int y = top; y < bottom; y++) std::fill_n(s->pixels.begin() + y * s->width + left, right - left, colour);
  }

  void Frame(Surface* s, const RECT& r, COLORREF colour, const RECT& clip) override {
    for (const RECT& edge : FrameEdges(r, clip)) Fill(s, edge, colour);
  }

  // The built-in font: every visible character is a block of strokes within its 6 x 13 cell.
  void Text(Surface* s, const FontMetrics&, int x, int y, const std::string& ansi, COLORREF colour, const RECT& clip) override {
    for (const std::string& c : AnsiCharacters(ansi)) {
      if (c != " ") DrawGlyph(s, x, y, static_cast<unsigned char>(c.back()), colour, clip);
      x += GlyphWidth;
    }
  }
  void Flush(Surface*) override {}
  void SetCursorShape(bool) override {}

  void Look() override {
    // "wait 3" lets three calls pass; the fourth may run the next line.
    if (waitLooks_ > 0) {
      waitLooks_--;
      return;
    }
    if (next_ >= script_.size()) return;
    const ScriptLine& line = script_[next_];
    if (line.verb == "box") return;  // answered when a box is shown
    HWND active = ActiveModalWindow();
    if (active) Act(active);
  }

  // With the script used up nobody is left to answer: a box takes its default button and a
  // dialog ends as Escape at once, whatever timers are pending (a repeating one never ends).
  void Wait(HWND active, long) override {
    // Leaves the count to Look, so the caller's loop has to keep looking for the wait to end.
    if (waitLooks_ > 0) return;
    // Unlike Look, this runs "box" lines too; if the active window is no message box, the script
    // fails here.
    if (next_ < script_.size()) return Act(active);
    // Exits with the dialog's own line still in heldBack_, so it never reaches the transcript.
    // Message boxes are not refused; they get their default button below.
    if (!refusal_.empty() && active->kind == WindowKind::Dialog) {
      std::fputs(refusal_.c_str(), stderr);
      std::exit(3);
    }
    PostMessage(active, WM_COMMAND, active->kind == WindowKind::MessageBox ? active->defaultId : static_cast<WPARAM>(IDCANCEL), 0);
  }

  // Where a dialog may be refused, its line waits for the next one: a refused dialog leaves only
  // the refusal, never a line of a dialog that nobody saw.
  void Note(const std::string& utf8Line) override {
    if (!heldBack_.empty()) transcript_.Line(std::exchange(heldBack_, ""));
    if (!refusal_.empty() && utf8Line.rfind("dialog ", 0) == 0) heldBack_ = utf8Line;
    else transcript_.Line(utf8Line);
  }

 private:
  // The left column and the top and bottom rows are drawn for every character; each row between is
  // a full bar where bit dy % 8 of the byte is set. 'A' (0x41, bits 0 and 6) thus gets bars in
  // rows 8 and 6. Bit 2 falls only on rows 2 and 10, so 'A' and 'E' look the same.
  static void DrawGlyph(Surface* s, int x0, int y0, unsigned char c, COLORREF colour, const RECT& clip) {
    for (int dy = 2; dy < 11; dy++)
      for (int dx = 1; dx < 5; dx++) {
        bool stroke = dx == 1 || dy == 2 || dy == 10 || ((c >> (dy % 8)) & 1);
        int x = x0 + dx, y = y0 + dy;
        if (stroke && x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom && x >= 0 && y >= 0 &&
            x < s->width && y < s->height)
          s->pixels[y * s->width + x] = colour;
      }
  }

  // In the transcript where there is one, else a line on standard error.
  [[noreturn]] void Fail(const ScriptLine& line, const std::string& why) {
    std::string error = "script error line " + std::to_string(line.number) + ": " + why;
    if (!transcript_.Open()) std::fprintf(stderr, "stowly-sfx: %s\n", EscapeControls(error).c_str());
    // Goes through Note so that a held-back dialog line is written before the error.
    Note(error);
    Note("exit 3");
    std::exit(3);
  }

  HWND Control(HWND active, const ScriptLine& line) {
    char* end;
    long id = std::strtol(line.argument.c_str(), &end, 10);
    // The whole argument must be a number: "12x" is refused, and so is an empty one, which strtol
    // would read as 0.
    HWND control = *end == 0 && !line.argument.empty() ? GetDlgItem(active, static_cast<int>(id)) : nullptr;
    if (!control) Fail(line, "no control " + line.argument + " in the active window");
    return control;
  }

  // Callers make sure that a line is left. It counts as used before it runs, so a Look or Wait
  // reached from within it goes on with the next one.
  void Act(HWND active) {
    const ScriptLine& line = script_[next_++];
    if (line.verb == "box") return AnswerBox(active, line);
    if (line.verb == "wait") {
      // An argument that is no number gives 0, hence no wait.
      waitLooks_ = std::atoi(line.argument.c_str());
      return;
    }
    if (line.verb == "shift") {
      if (line.argument != "down" && line.argument != "up") Fail(line, "shift takes down or up");
      return SetShiftState(line.argument == "down");
    }
    if (line.verb == "type") {
      HWND control = Control(active, line);
      // Replaces the control's whole text instead of sending keystrokes; a line without a rest
      // empties it.
      SetWindowText(control, HostToAnsi(line.rest).c_str());
      return;
    }
    if (line.verb == "click") {
      HWND control = Control(active, line);
      // As on Windows, where a disabled child window gets no mouse input and its parent receives
      // it instead.
      HWND target = control->enabled ? control : active;
      PostMessage(target, WM_LBUTTONDOWN, 0, 0);
      PostMessage(target, WM_LBUTTONUP, 0, 0);
      return;
    }
    if (line.verb == "key") {
      bool alt;
      WPARAM key = KeyCode(line.argument, &alt);
      if (!key) Fail(line, "unknown key " + line.argument);
      // Keys go to the control with the focus, or to the window itself while none has it.
      HWND target = active->focus ? active->focus : active;
      PostMessage(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 0);
      return;
    }
    Fail(line, "unknown verb " + line.verb);
  }

  void AnswerBox(HWND active, const ScriptLine& line) {
    if (active->kind != WindowKind::MessageBox) Fail(line, "no message box is shown");
    static const std::pair<const char*, int> answers[] = {{"ok", IDOK}, {"cancel", IDCANCEL}, {"yes", IDYES}, {"no", IDNO}};
    int id = 0;
    for (const auto& a : answers)
      if (line.argument == a.first) id = a.second;
    // id is still 0 for an answer not in the table; a known answer also needs its button in this
    // box.
    if (!id || !GetDlgItem(active, id)) Fail(line, "the box has no button " + line.argument);
    std::string text = EscapeControls(AnsiToHost(GetDlgItem(active, 0xFFFF) ? GetDlgItem(active, 0xFFFF)->text : ""));
    // The pattern must match the whole text, so a part of it needs stars: "box ok *exists*".
    // Without a pattern the text is not checked.
    if (!line.rest.empty() && !GlobMatches(line.rest, text)) Fail(line, "the box says: " + text);
    PostMessage(active, WM_COMMAND, static_cast<WPARAM>(id), 0);
  }

  std::vector<ScriptLine> script_;
  bool scripted_;
  // Index of the next line to run; it only grows, and at script_.size() the script is used up.
  size_t next_ = 0;
  int waitLooks_ = 0;
  Transcript transcript_;
  // heldBack_ is filled only where refusal_ is not empty.
  std::string refusal_, heldBack_;
};
}  // namespace

std::unique_ptr<DisplayDriver> MakeHeadlessDisplay(const std::string& scriptPath, const std::string& transcriptPath,
                                                   const std::string& refusal) {
  // The path decides whether a user counts as present, not the content: a script of comments alone
  // has a user, but no answers left from the start.
  return std::make_unique<HeadlessDisplay>(ReadScript(scriptPath), !scriptPath.empty(), transcriptPath, refusal);
}

// Adds up the offsets of the child windows on the way to the top-level one, whose surface must
// exist: (1, 2) in a control at (10, 20) reads pixel (11, 22). Outside the surface the result is
// 0, the same as an untouched pixel.
COLORREF HeadlessPixel(HWND window, int x, int y) {
  HWND top = TopLevelOf(window);
  for (HWND w = window; w != top; w = w->parent) {
    x += w->rect.left;
    y += w->rect.top;
  }
  Surface* s = top->surface;
  return x >= 0 && y >= 0 && x < s->width && y < s->height ? s->pixels[y * s->width + x] : 0;
}
