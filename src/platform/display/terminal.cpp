#include "platform/display/terminal.h"

#include <langinfo.h>
#include <locale.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/display/ascii_spelling.h"
#include "platform/display/terminal_type.h"
#include "platform/display/transcript.h"
#include "platform/keyboard.h"
#include "platform/language.h"
#include "platform/user/window_manager.h"

struct Surface {
  HWND window;
  int width, height;
  struct Cell {
    std::string glyph = " ";
    COLORREF text = 0, background = RGB(192, 192, 192);
    bool underline = false;
  };
  std::vector<Cell> cells;
  int scrollX = 0, scrollY = 0;  // the first column and row shown where the screen is too small
  Cell* At(int x, int y) { return x >= 0 && y >= 0 && x < width && y < height ? &cells[y * width + x] : nullptr; }
};

namespace {
// What the driver draws besides text: box lines, the arrows on a frame where more lies beyond,
// the line under a control of two rows, and the mark of a label cut short.
struct Glyphs {
  const char *horizontal, *vertical, *topLeft, *topRight, *bottomLeft, *bottomRight;
  const char *up, *down, *left, *right, *lowLine, *cutShort;
};
constexpr Glyphs UnicodeGlyphs{"─", "│", "┌", "┐", "└", "┘", "▲", "▼", "◀", "▶", "▁", "…"};
constexpr Glyphs AsciiGlyphs{"-", "|", "+", "+", "+", "+", "^", "v", "<", ">", "_", "~"};

// The locale's character set decides: UTF-8 as it is, anything else ASCII.
bool LocaleIsUtf8() {
  std::string set = nl_langinfo(CODESET);
  for (char& c : set) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return set == "UTF-8" || set == "UTF8";
}

// Colours become the eight of the terminal: the dialog face is white, fields cyan, the
// highlight blue; without colours a dark background is reverse video.
short NearestColour(COLORREF c) {
  int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  if (r == 255 && g == 255 && b == 255) return COLOR_CYAN;
  if (r + g + b < 100) return COLOR_BLACK;
  if (b > 100 && r < 100 && g < 100) return COLOR_BLUE;
  return COLOR_WHITE;
}

bool Dark(COLORREF c) {
  short n = NearestColour(c);
  return n == COLOR_BLACK || n == COLOR_BLUE;
}

// What gives the terminal back inside a signal handler, where ncurses may not be called: the
// modes the program found, and the terminal's own sequences that leave the full screen, show
// the cursor, reset the attributes and stop the mouse reports, taken while starting.
struct TerminalRescue {
  termios modes;
  bool modesKnown = false;
  char sequences[512];
  size_t length = 0;
};
TerminalRescue rescue;
constexpr int DeadlySignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previousActions[sizeof DeadlySignals / sizeof DeadlySignals[0]];
alignas(16) char signalStack[64 * 1024];

void AddRescueSequence(const char* sequence) {
  size_t n = sequence ? std::strlen(sequence) : 0;
  if (n == 0 || rescue.length + n > sizeof rescue.sequences) return;
  std::memcpy(rescue.sequences + rescue.length, sequence, n);
  rescue.length += n;
}

void AddRescueCapability(const char* name) {
  char* sequence = tigetstr(const_cast<char*>(name));
  if (sequence != reinterpret_cast<char*>(-1)) AddRescueSequence(sequence);
}

// Ctrl+C, a crash and the like end the program as they would, with the terminal given back
// first. Only async-signal-safe calls.
void RestoreTerminalAndDie(int signal) {
  if (rescue.length) (void)!write(STDOUT_FILENO, rescue.sequences, rescue.length);
  if (rescue.modesKnown) tcsetattr(STDIN_FILENO, TCSANOW, &rescue.modes);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void CatchDeadlySignals() {
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) AddRescueCapability(name);
  AddRescueSequence("\x1b[?1000l\x1b[?1006l");
  stack_t stack{};
  stack.ss_sp = signalStack;
  stack.ss_size = sizeof signalStack;
  sigaltstack(&stack, nullptr);  // a stack overflow can still be handled
  struct sigaction action {};
  action.sa_handler = RestoreTerminalAndDie;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(DeadlySignals); i++) sigaction(DeadlySignals[i], &action, &previousActions[i]);
}

// A handler installed after ours (which may call ours in turn) stays; ours then only ends
// the program.
void ReleaseDeadlySignals() {
  rescue.length = 0;
  rescue.modesKnown = false;
  for (size_t i = 0; i < std::size(DeadlySignals); i++) {
    struct sigaction current;
    sigaction(DeadlySignals[i], nullptr, &current);
    if (current.sa_handler == RestoreTerminalAndDie) sigaction(DeadlySignals[i], &previousActions[i], nullptr);
  }
}

class TerminalDisplay : public DisplayDriver {
 public:
  TerminalDisplay(SCREEN* screen, const std::string& transcriptPath, bool unicode)
      : screen_(screen), transcript_(transcriptPath), unicode_(unicode), glyphs_(unicode ? UnicodeGlyphs : AsciiGlyphs) {
    colours_ = has_colors();
    if (colours_) {
      start_color();
      for (short fg = 0; fg < 8; fg++)
        for (short bg = 0; bg < 8; bg++) init_pair(static_cast<short>(1 + fg * 8 + bg), fg, bg);
    }
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    CatchDeadlySignals();
    mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED, nullptr);
    mouseinterval(0);
  }
  ~TerminalDisplay() override {
    ReleaseDeadlySignals();
    endwin();
    delscreen(screen_);
  }

  bool HoldsScreen() const override { return true; }
  int LogPixelsY() const override { return 96; }
  int ScreenWidth() const override { return COLS; }
  int ScreenHeight() const override { return LINES; }
  FontMetrics Font(const std::string&, int) const override { return {1, 1}; }
  int TextWidth(const FontMetrics&, const std::string& ansi) const override {
    int cells = 0;
    for (const std::string& character : AnsiCharacters(ansi)) cells += static_cast<int>(Cells(character).size());
    return cells;
  }

  Surface* CreateSurface(HWND window, int width, int height) override {
    return new Surface{window, width, height, std::vector<Surface::Cell>(static_cast<size_t>(width) * height)};
  }
  void DestroySurface(Surface* surface) override {
    delete surface;
    dirty_ = true;
  }

  void Fill(Surface* s, const RECT& r, COLORREF colour) override {
    for (int y = r.top; y < r.bottom; y++)
      for (int x = r.left; x < r.right; x++)
        if (Surface::Cell* c = s->At(x, y)) *c = {" ", 0, colour};
  }

  void Underline(Surface* s, const RECT& r, COLORREF) override {
    for (int y = r.top; y < r.bottom; y++)
      for (int x = r.left; x < r.right; x++)
        if (Surface::Cell* c = s->At(x, y)) c->underline = true;
  }

  // A frame of two rows is a line under the control; taller ones get box lines.
  void Frame(Surface* s, const RECT& r, COLORREF colour, const RECT& clip) override {
    auto put = [&](int x, int y, const char* glyph) {
      if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
      if (Surface::Cell* c = s->At(x, y)) {
        c->glyph = glyph;
        c->text = colour;
      }
    };
    if (r.bottom - r.top < 2 || r.right <= r.left) return;  // a single row has no room for one
    if (r.bottom - r.top < 3) {
      for (int x = r.left; x < r.right; x++) put(x, r.bottom - 1, glyphs_.lowLine);
      return;
    }
    for (int x = r.left + 1; x < r.right - 1; x++) {
      put(x, r.top, glyphs_.horizontal);
      put(x, r.bottom - 1, glyphs_.horizontal);
    }
    for (int y = r.top + 1; y < r.bottom - 1; y++) {
      put(r.left, y, glyphs_.vertical);
      put(r.right - 1, y, glyphs_.vertical);
    }
    put(r.left, r.top, glyphs_.topLeft);
    put(r.right - 1, r.top, glyphs_.topRight);
    put(r.left, r.bottom - 1, glyphs_.bottomLeft);
    put(r.right - 1, r.bottom - 1, glyphs_.bottomRight);
  }

  void Text(Surface* s, const FontMetrics&, int x, int y, const std::string& ansi, COLORREF colour, const RECT& clip) override {
    for (const std::string& character : AnsiCharacters(ansi))
      for (const std::string& glyph : Cells(character)) {
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
          if (Surface::Cell* c = s->At(x, y)) {
            c->glyph = glyph;
            c->text = colour;
          }
        x++;
      }
  }

  void Flush(Surface*) override { dirty_ = true; }
  void SetCursorShape(bool) override {}

  void Look() override {
    ReleaseShift();
    Render();
    nodelay(stdscr, TRUE);
    ReadKey(ActiveModalWindow());
  }

  void Wait(HWND active, long millisecondsToTimer) override {
    ReleaseShift();
    Render();
    nodelay(stdscr, FALSE);
    timeout(millisecondsToTimer < 0 ? -1 : static_cast<int>(millisecondsToTimer));
    ReadKey(active);
  }

  void Note(const std::string& utf8Line) override { transcript_.Line(utf8Line); }

 private:
  // The cells of one character of a text as drawn: one, or its ASCII spelling's letters.
  std::vector<std::string> Cells(const std::string& character) const {
    std::string drawn = ReplaceControls(character);
    if (unicode_) return {drawn};
    std::vector<std::string> cells;
    for (char c : AsciiSpelling(drawn)) cells.emplace_back(1, c);
    return cells;
  }
  std::string Drawn(const std::string& utf8) const { return unicode_ ? ReplaceControls(utf8) : AsciiSpelling(ReplaceControls(utf8)); }

  void Attribute(const Surface::Cell& c, bool on) {
    attr_t attribute = colours_ ? COLOR_PAIR(1 + NearestColour(c.text) * 8 + NearestColour(c.background))
                                : (Dark(c.background) ? A_REVERSE : A_NORMAL);
    if (c.underline) attribute |= A_UNDERLINE;
    if (on) attron(attribute);
    else attroff(attribute);
  }

  // Where a window's client area stands on the screen along one axis: centred where it fits
  // in its frame; where it does not, the part around the focused control, scrolled as the
  // focus moves (a control too long to fit shows its start, where a check box has its state).
  struct Span {
    int origin, first, shown;  // screen position of client cell 0; the first cell shown; how many
  };
  static Span Place(int size, int screen, int focusFrom, int focusTo, int& scroll) {
    int room = std::max(1, screen - 2);
    if (size <= room) {
      scroll = 0;
      return {(screen - size) / 2, 0, size};
    }
    if (focusFrom >= 0) {
      if (focusTo > scroll + room) scroll = focusTo - room;
      if (focusFrom < scroll || focusTo - focusFrom > room) scroll = focusFrom;
    }
    scroll = std::clamp(scroll, 0, size - room);
    return {1 - scroll, scroll, room};
  }

  void View(HWND window, Span& across, Span& down) {
    Surface* s = window->surface;
    HWND focus = window->focus;
    across = Place(s->width, COLS, focus ? focus->rect.left : -1, focus ? focus->rect.right : -1, s->scrollX);
    down = Place(s->height, LINES, focus ? focus->rect.top : -1, focus ? focus->rect.bottom : -1, s->scrollY);
  }

  void DrawCell(int row, int column, const Surface::Cell& c) {
    Attribute(c, true);
    mvaddstr(row, column, c.glyph.c_str());
    Attribute(c, false);
  }

  // A check box cut off on the left would show its label without its state: its marker and an
  // ellipsis take the place of the control's first cells shown.
  void KeepCheckBoxState(Surface* s, HWND child, const Span& across, const Span& down) {
    DWORD type = child->style & 0xF;
    const RECT& r = child->rect;
    if (!child->visible || child->kind != WindowKind::Button || (type != BS_CHECKBOX && type != BS_AUTOCHECKBOX)) return;
    if (r.left >= across.first || r.right <= across.first || r.top < down.first || r.top >= down.first + down.shown) return;
    constexpr int markerWidth = 4;  // "[X] "
    for (int i = 0; i <= markerWidth && i < across.shown && across.first + i < r.right; i++) {
      const Surface::Cell* drawn = s->At(i < markerWidth ? r.left + i : across.first + i, r.top);
      if (!drawn) return;
      Surface::Cell c = *drawn;
      if (i == markerWidth) c.glyph = glyphs_.cutShort;
      DrawCell(down.origin + r.top, across.origin + across.first + i, c);
    }
  }

  void DrawWindow(HWND window) {
    Surface* s = window->surface;
    Span across, down;
    View(window, across, down);
    int left = across.origin + across.first, top = down.origin + down.first;
    // The frame and caption around the client area; arrows on the frame where part is cut off.
    attrset(A_NORMAL);
    mvaddstr(top - 1, left - 1, glyphs_.topLeft);
    for (int x = 0; x < across.shown; x++) mvaddstr(top - 1, left + x, down.first > 0 ? glyphs_.up : glyphs_.horizontal);
    addstr(glyphs_.topRight);
    std::string caption = " " + Drawn(AnsiToHost(window->text)) + " ";
    int captionWidth = static_cast<int>(AnsiCharacters(caption).size());
    if (captionWidth <= across.shown) mvaddstr(top - 1, left + (across.shown - captionWidth) / 2, caption.c_str());
    for (int y = 0; y < down.shown; y++) {
      bool middle = y == down.shown / 2;
      mvaddstr(top + y, left - 1, middle && across.first > 0 ? glyphs_.left : glyphs_.vertical);
      for (int x = 0; x < across.shown; x++)
        DrawCell(top + y, left + x, s->cells[(down.first + y) * s->width + across.first + x]);
      mvaddstr(top + y, left + across.shown, middle && across.first + across.shown < s->width ? glyphs_.right : glyphs_.vertical);
    }
    for (HWND child : window->children) KeepCheckBoxState(s, child, across, down);
    mvaddstr(top + down.shown, left - 1, glyphs_.bottomLeft);
    const char* bottom = down.first + down.shown < s->height ? glyphs_.down : glyphs_.horizontal;
    for (int x = 0; x < across.shown; x++) mvaddstr(top + down.shown, left + x, bottom);
    addstr(glyphs_.bottomRight);
  }

  void Render() {
    if (!dirty_) return;
    erase();
    for (HWND window : ModalWindows())
      if (window->surface && window->visible) DrawWindow(window);
    refresh();
    dirty_ = false;
  }

  void ReleaseShift() {
    if (shiftHeld_) SetShiftState(false);
    shiftHeld_ = false;
  }

  void PostKey(HWND active, UINT message, WPARAM key) {
    if (!active) return;
    PostMessage(active->focus ? active->focus : active, message, key, 0);
  }

  void ReadKey(HWND active) {
    wint_t key;
    int kind = get_wch(&key);
    if (kind == ERR) return;
    if (kind == KEY_CODE_YES) return SpecialKey(active, key);
    if (key == 27) return EscapeOrAlt(active);
    if (key == '\t') return PostKey(active, WM_KEYDOWN, VK_TAB);
    if (key == '\n' || key == '\r') return PostKey(active, WM_KEYDOWN, VK_RETURN);
    if (key == 127 || key == 8) return PostKey(active, WM_KEYDOWN, VK_BACK);
    if (key == ' ') return PostKey(active, WM_KEYDOWN, VK_SPACE);
    if (key < 128 && isalpha(static_cast<int>(key))) {
      if (isupper(static_cast<int>(key))) {
        SetShiftState(true);
        shiftHeld_ = true;
      }
      return PostKey(active, WM_KEYDOWN, static_cast<WPARAM>(toupper(static_cast<int>(key))));
    }
    // Any other character: a key press, then its bytes as characters (UTF-8 as it is).
    char bytes[8];
    int length = static_cast<int>(wctomb(bytes, static_cast<wchar_t>(key)));
    PostKey(active, WM_KEYDOWN, 0);
    for (int i = 0; i < length; i++) PostKey(active, WM_CHAR, static_cast<unsigned char>(bytes[i]));
  }

  void ShiftedKey(HWND active, WPARAM key) {
    SetShiftState(true);
    shiftHeld_ = true;
    PostKey(active, WM_KEYDOWN, key);
  }

  void SpecialKey(HWND active, wint_t key) {
    switch (key) {
      case KEY_BTAB: return ShiftedKey(active, VK_TAB);
      case KEY_ENTER: return PostKey(active, WM_KEYDOWN, VK_RETURN);
      case KEY_BACKSPACE: return PostKey(active, WM_KEYDOWN, VK_BACK);
      case KEY_DC: return PostKey(active, WM_KEYDOWN, VK_DELETE);
      case KEY_LEFT: return PostKey(active, WM_KEYDOWN, VK_LEFT);
      case KEY_RIGHT: return PostKey(active, WM_KEYDOWN, VK_RIGHT);
      case KEY_UP: return PostKey(active, WM_KEYDOWN, VK_UP);
      case KEY_DOWN: return PostKey(active, WM_KEYDOWN, VK_DOWN);
      case KEY_HOME: return PostKey(active, WM_KEYDOWN, VK_HOME);
      case KEY_END: return PostKey(active, WM_KEYDOWN, VK_END);
      case KEY_SLEFT: return ShiftedKey(active, VK_LEFT);
      case KEY_SRIGHT: return ShiftedKey(active, VK_RIGHT);
      case KEY_SHOME: return ShiftedKey(active, VK_HOME);
      case KEY_SEND: return ShiftedKey(active, VK_END);
      case KEY_RESIZE:  // laid out, placed and drawn anew for the new size
        for (HWND window : ModalWindows()) LayOutForScreen(window);
        dirty_ = true;
        return;
      case KEY_MOUSE: return Mouse(active);
      default: return;
    }
  }

  // A press and its release that reach us in one read come as one run of queued events,
  // which ncurses hands out newest first; taken in the order they happened, no click is lost.
  void Mouse(HWND active) {
    std::vector<MEVENT> run;
    for (MEVENT event; getmouse(&event) == OK;) run.push_back(event);
    if (!active) return;
    for (auto event = run.rbegin(); event != run.rend(); ++event) MouseEvent(active, *event);
  }

  // The first button on a control of the active window; elsewhere it does nothing.
  void MouseEvent(HWND active, const MEVENT& event) {
    Span across, down;
    View(active, across, down);
    int x = event.x - across.origin, y = event.y - down.origin;
    if (x < across.first || y < down.first || x >= across.first + across.shown || y >= down.first + down.shown) return;
    // The release goes to the control the button went down on, which clicks only if it is
    // released over itself.
    HWND target = (event.bstate & BUTTON1_RELEASED) && IsWindow(pressed_) ? pressed_ : ChildAtPoint(active, x, y);
    if (target != active) {  // in the control's own cells: an edit field puts its caret there
      x -= target->rect.left;
      y -= target->rect.top;
    }
    LPARAM point = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
    if (event.bstate & BUTTON1_PRESSED) PostMessage(pressed_ = target, ButtonDownMessage(target, point), 0, point);
    if (event.bstate & BUTTON1_RELEASED) PostMessage(target, WM_LBUTTONUP, 0, point);
    if (event.bstate & BUTTON1_RELEASED) pressed_ = nullptr;
  }

  // Escape alone, or Alt and a character as terminals send it: any letter of the code page
  // is a mnemonic.
  void EscapeOrAlt(HWND active) {
    nodelay(stdscr, TRUE);
    wint_t next;
    int kind = get_wch(&next);
    if (kind == OK && next < 128 && isalpha(static_cast<int>(next)))
      return PostKey(active, WM_SYSKEYDOWN, static_cast<WPARAM>(toupper(static_cast<int>(next))));
    if (kind == OK && next > ' ' && next != 127) {
      std::string ansi = UnicodeToAnsi(static_cast<uint32_t>(next));
      if (ansi.size() == 1) PostKey(active, WM_SYSCHAR, static_cast<unsigned char>(ansi[0]));
      return;
    }
    PostKey(active, WM_KEYDOWN, VK_ESCAPE);
  }

  SCREEN* screen_;
  Transcript transcript_;
  bool unicode_;
  const Glyphs& glyphs_;
  bool colours_ = false, dirty_ = true, shiftHeld_ = false;
  HWND pressed_ = nullptr;  // the control the first button went down on
};
}  // namespace

std::unique_ptr<DisplayDriver> MakeTerminalDisplay(const std::string& transcriptPath, std::string* why) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *why = InterfaceTextOf(InterfaceText::WhyNotATerminal);
    return nullptr;
  }
  setlocale(LC_ALL, "");
  rescue.modesKnown = tcgetattr(STDIN_FILENO, &rescue.modes) == 0;
  SCREEN* screen = OpenTerminalScreen();
  if (!screen) {
    *why = InterfaceTextOf(InterfaceText::WhyNoTerminalDescription);
    return nullptr;
  }
  return std::make_unique<TerminalDisplay>(screen, transcriptPath, LocaleIsUtf8());
}
