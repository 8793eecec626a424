// The standard controls: STATIC, EDIT and BUTTON.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/keyboard.h"
#include "platform/user/window_manager.h"

namespace {
constexpr char CtrlA = 0x01;  // the character of Ctrl+A, which selects the whole field

// A text as shown: "&x" underlines x, "&&" is a literal "&".
struct Label {
  std::string shown;
  int mnemonic = -1;  // the index in shown of the underlined letter
};

Label LabelOf(const std::string& text, bool noPrefix) {
  if (noPrefix) return {text};
  Label label;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '&' && i + 1 < text.size()) {
      i++;
      if (text[i] != '&' && label.mnemonic < 0) label.mnemonic = static_cast<int>(label.shown.size());
    }
    label.shown += text[i];
  }
  return label;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') lines.emplace_back();
    else if (c != '\r') lines.back() += c;
  }
  return lines;
}

int TextWidth(HDC dc, const std::string& text) { return LOWORD(GetTextExtent(dc, text.c_str(), static_cast<int>(text.size()))); }
int LineHeight(HDC dc) { return HIWORD(GetTextExtent(dc, "X", 1)); }
// Spacing in proportion to the font, so that a display of character cells keeps its rows.
int Margin(HDC dc) { return LineHeight(dc) / 6; }
// A display of character cells: one row is one line of text.
bool InCells(HDC dc) { return LineHeight(dc) < 3; }
// The width of a drawn line: one pixel at 96 dots per inch, more on denser screens.
int Line(HDC dc) { return std::max(1, (LineHeight(dc) + 6) / 13); }

// One line of a label at (x, y), its mnemonic letter underlined.
void DrawLabel(HDC dc, int x, int y, UINT options, const RECT& area, const Label& label) {
  ExtTextOut(dc, x, y, options, &area, label.shown.c_str(), static_cast<UINT>(label.shown.size()), nullptr);
  if (label.mnemonic < 0) return;
  int left = x + TextWidth(dc, label.shown.substr(0, label.mnemonic));
  int right = left + TextWidth(dc, label.shown.substr(label.mnemonic, 1));
  int under = InCells(dc) ? y : y + LineHeight(dc) * 85 / 100;
  RECT line{static_cast<int16_t>(left), static_cast<int16_t>(under), static_cast<int16_t>(right),
            static_cast<int16_t>(under + Line(dc))};
  RECT shown{std::max(line.left, area.left), line.top, std::min(line.right, area.right), std::min(line.bottom, area.bottom)};
  if (shown.right > shown.left && shown.bottom > shown.top) UnderlineRect(dc, &shown, GetTextColor(dc));
}

// Only whole lines are drawn; a text longer than the area ends its last line in "...".
void DrawLines(HDC dc, const RECT& area, const std::string& text, UINT alignment, bool noPrefix) {
  int height = LineHeight(dc);
  auto widthOf = [&](const std::string& shown) { return TextWidth(dc, shown); };
  std::vector<std::string> lines = WrapText(text, area.right - area.left, noPrefix, widthOf);
  size_t room = static_cast<size_t>(std::max(1, (area.bottom - area.top) / std::max(height, 1)));
  if (lines.size() > room) {
    lines.resize(room);
    std::string& last = lines.back();
    while (!last.empty() && TextWidth(dc, LabelOf(last + "...", noPrefix).shown) > area.right - area.left) last.pop_back();
    last += "...";
  }
  int y = area.top;
  for (const std::string& line : lines) {
    Label label = LabelOf(line, noPrefix);
    int width = TextWidth(dc, label.shown);
    int x = alignment == SS_CENTER ? (area.left + area.right - width) / 2 : alignment == SS_RIGHT ? area.right - width : area.left;
    DrawLabel(dc, x, y, ETO_CLIPPED, area, label);
    y += height;
  }
}

struct Painting {
  explicit Painting(HWND window) : window(window), dc(BeginPaint(window, &paint)) { GetClientRect(window, &client); }
  ~Painting() { EndPaint(window, &paint); }
  HWND window;
  PAINTSTRUCT paint;
  HDC dc;
  RECT client;
};

RECT Inset(const RECT& r, int by) {
  return {static_cast<int16_t>(r.left + by), static_cast<int16_t>(r.top + by), static_cast<int16_t>(r.right - by),
          static_cast<int16_t>(r.bottom - by)};
}

void Frame(HDC dc, RECT r, COLORREF colour, int thickness) {
  for (int i = 0; i < thickness; i++) {
    FrameRect(dc, &r, colour);
    r = Inset(r, 1);
  }
}

void FillBox(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  RECT r{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right), static_cast<int16_t>(bottom)};
  FillRect(dc, &r, colour);
}

// Light on the top and left edges, shadow on the bottom and right: raised, or sunken with the
// colours swapped.
void Bevel(HDC dc, const RECT& r, int width, COLORREF topLeft, COLORREF bottomRight) {
  for (int i = 0; i < width; i++) {
    FillBox(dc, r.left + i, r.top + i, r.right - i - 1, r.top + i + 1, topLeft);
    FillBox(dc, r.left + i, r.top + i, r.left + i + 1, r.bottom - i - 1, topLeft);
    FillBox(dc, r.left + i, r.bottom - i - 1, r.right - i, r.bottom - i, bottomRight);
    FillBox(dc, r.right - i - 1, r.top + i, r.right - i, r.bottom - i, bottomRight);
  }
}

// The three-dimensional look, which the system of version 3.95 draws itself for dialogs that
// ask for it (and for its message boxes); character cells keep their text forms.
bool ThreeDimensional(HDC dc, HWND control) {
  HWND top = TopLevelOf(control);
  bool asked = (top->style & DS_3DLOOK) || top->kind == WindowKind::MessageBox;
  return asked && !InCells(dc) && CurrentSystemProfile() == SystemProfile::Windows95;
}

// A sunken edge of two rings: shadow and black above and left, white and face below and right.
void SunkenEdge(HDC dc, const RECT& r) {
  Bevel(dc, r, Line(dc), GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  Bevel(dc, Inset(r, Line(dc)), Line(dc), GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_BTNFACE));
}

// The focus rectangle: a dotted frame.
void FocusRect(HDC dc, const RECT& r) {
  int dot = Line(dc);
  for (int x = r.left; x < r.right; x += 2 * dot) {
    FillBox(dc, x, r.top, x + dot, r.top + dot, GetSysColor(COLOR_WINDOWTEXT));
    FillBox(dc, x, r.bottom - dot, x + dot, r.bottom, GetSysColor(COLOR_WINDOWTEXT));
  }
  for (int y = r.top; y < r.bottom; y += 2 * dot) {
    FillBox(dc, r.left, y, r.left + dot, y + dot, GetSysColor(COLOR_WINDOWTEXT));
    FillBox(dc, r.right - dot, y, r.right, y + dot, GetSysColor(COLOR_WINDOWTEXT));
  }
}

void PaintStatic(HWND window) {
  Painting p(window);
  FillRect(p.dc, &p.client, GetSysColor(COLOR_BTNFACE));
  SetBkColor(p.dc, GetSysColor(COLOR_BTNFACE));
  SetTextColor(p.dc, GetSysColor(COLOR_WINDOWTEXT));
  DrawLines(p.dc, p.client, window->text, window->style & 0x3, window->style & SS_NOPREFIX);
}
// Character boundaries: a UTF-8 sequence in the text is one character.
int NextCharacter(const std::string& text, int at) {
  if (at >= static_cast<int>(text.size())) return static_cast<int>(text.size());
  size_t length = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at);
  return at + static_cast<int>(length ? length : 1);
}

int PreviousCharacter(const std::string& text, int at) {
  int previous = 0;
  for (int i = 0; i < at; i = NextCharacter(text, i)) previous = i;
  return std::min(previous, at);
}

std::string ShownEditText(HWND edit) {
  if (!(edit->style & ES_PASSWORD)) return edit->text;
  std::string stars;
  for (int i = 0; i < static_cast<int>(edit->text.size()); i = NextCharacter(edit->text, i)) stars += '*';
  return stars;
}

// The shown offset of a text position: a password shows one star for each character.
int ShownOffset(HWND edit, int at) {
  if (!(edit->style & ES_PASSWORD)) return at;
  int stars = 0;
  for (int i = 0; i < at; i = NextCharacter(edit->text, i)) stars++;
  return stars;
}

void PaintEdit(HWND window) {
  Painting p(window);
  FillRect(p.dc, &p.client, GetSysColor(COLOR_WINDOW));
  RECT inner = Inset(p.client, Margin(p.dc));
  if ((window->style & WS_BORDER) && ThreeDimensional(p.dc, window)) {
    SunkenEdge(p.dc, p.client);
    inner = Inset(p.client, std::max(2 * Line(p.dc), Margin(p.dc)));
  } else if (window->style & WS_BORDER) {
    Frame(p.dc, p.client, GetSysColor(COLOR_WINDOWTEXT), Line(p.dc));
  }
  std::string shown = ShownEditText(window);
  // Scroll so that the caret stays inside the field.
  int caretX = TextWidth(p.dc, shown.substr(0, ShownOffset(window, window->selectionEnd)));
  int room = inner.right - inner.left;
  if (caretX - window->scroll > room) window->scroll = caretX - room;
  if (caretX < window->scroll) window->scroll = caretX;
  SetBkColor(p.dc, GetSysColor(COLOR_WINDOW));
  SetTextColor(p.dc, GetSysColor(COLOR_WINDOWTEXT));
  int x = inner.left - window->scroll;
  ExtTextOut(p.dc, x, inner.top, ETO_CLIPPED, &inner, shown.c_str(), static_cast<UINT>(shown.size()), nullptr);
  bool focused = TopLevelOf(window)->focus == window;
  int from = ShownOffset(window, std::min(window->selectionStart, window->selectionEnd));
  int to = ShownOffset(window, std::max(window->selectionStart, window->selectionEnd));
  if (focused && from < to) {  // the selection in the highlight colours
    RECT selected{static_cast<int16_t>(std::max<int>(inner.left, x + TextWidth(p.dc, shown.substr(0, from)))), inner.top,
                  static_cast<int16_t>(std::min<int>(inner.right, x + TextWidth(p.dc, shown.substr(0, to)))),
                  static_cast<int16_t>(InCells(p.dc) ? inner.top + 1 : inner.bottom)};  // one row of cells
    SetBkColor(p.dc, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(p.dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    ExtTextOut(p.dc, x, inner.top, ETO_OPAQUE | ETO_CLIPPED, &selected, shown.c_str(), static_cast<UINT>(shown.size()), nullptr);
  } else if (focused) {
    RECT caret{static_cast<int16_t>(x + caretX), inner.top, static_cast<int16_t>(x + caretX + 1), inner.bottom};
    if (!InCells(p.dc)) return void(FillRect(p.dc, &caret, GetSysColor(COLOR_WINDOWTEXT)));
    // In character cells the caret is the cell it stands on, in the highlight colours.
    std::string under = shown.substr(ShownOffset(window, window->selectionEnd));
    under = under.empty() ? " " : under.substr(0, NextCharacter(under, 0));
    SetBkColor(p.dc, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(p.dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    RECT cell{caret.left, inner.top, caret.right, static_cast<int16_t>(inner.top + 1)};
    ExtTextOut(p.dc, caret.left, inner.top, ETO_OPAQUE | ETO_CLIPPED, &cell, under.c_str(), static_cast<UINT>(under.size()),
               nullptr);
  }
}

bool IsPushButton(HWND w) { return w->kind == WindowKind::Button && (w->style & 0xF) <= BS_DEFPUSHBUTTON; }

// The thick frame follows the focus: a push button with the focus wears it, else the
// default push button does.
bool LooksDefault(HWND button) {
  HWND focus = TopLevelOf(button)->focus;
  if (focus && IsPushButton(focus)) return focus == button;
  return (button->style & 0xF) == BS_DEFPUSHBUTTON;
}

// A straight stroke of the given thickness from (x0, y0) to (x1, y1).
void Stroke(HDC dc, int x0, int y0, int x1, int y1, int thickness, COLORREF colour) {
  int steps = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
  for (int i = 0; i <= steps; i++) {
    int x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
    FillBox(dc, x, y, x + thickness, y + thickness, colour);
  }
}

// A button's label: in the highlight colours where character cells show the focus so, grey
// where the button is disabled.
void LabelColours(HDC dc, HWND button, bool highlight) {
  SetBkColor(dc, highlight ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE));
  COLORREF text = button->enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
  SetTextColor(dc, highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
}

// A tick of two strokes in the square.
void Tick(HDC dc, const RECT& square) {
  int size = square.right - square.left, stroke = std::max(2, size / 6);
  int xm = square.left + size * 2 / 5 - stroke / 2, ym = square.bottom - size / 5 - stroke;
  Stroke(dc, square.left + size / 5, square.top + size / 2 - stroke / 2, xm, ym, stroke, GetSysColor(COLOR_WINDOWTEXT));
  Stroke(dc, xm, ym, square.right - size / 5 - stroke / 2, square.top + size / 5, stroke, GetSysColor(COLOR_WINDOWTEXT));
}

void Disc(HDC dc, const RECT& r, COLORREF fill, COLORREF edge) {
  double radius = (r.right - r.left) / 2.0;
  for (int y = r.top; y < r.bottom; y++) {
    double dy = y - r.top + 0.5 - radius;
    int half = static_cast<int>(std::lround(std::sqrt(std::max(0.0, radius * radius - dy * dy))));
    int centre = (r.left + r.right) / 2;
    FillBox(dc, centre - half, y, centre + half, y + 1, edge);
    FillBox(dc, centre - half + 1, y, centre + half - 1, y + 1, fill);
  }
}

// The icon of a message box: a red disc with a white cross for stop, a white disc with a
// question mark for a question; a marker such as "(X)" in character cells.
void PaintIcon(HWND window) {
  Painting p(window);
  bool stop = window->text == "stop";
  FillRect(p.dc, &p.client, GetSysColor(COLOR_BTNFACE));
  if (InCells(p.dc)) {
    SetBkColor(p.dc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(p.dc, GetSysColor(COLOR_WINDOWTEXT));
    const char* marker = stop ? "(X)" : "(?)";
    ExtTextOut(p.dc, 0, 0, ETO_CLIPPED, &p.client, marker, 3, nullptr);
    return;
  }
  int size = std::min(p.client.right, p.client.bottom), stroke = std::max(2, size / 8);
  RECT disc{0, 0, static_cast<int16_t>(size), static_cast<int16_t>(size)};
  Disc(p.dc, disc, stop ? RGB(255, 0, 0) : RGB(255, 255, 255), GetSysColor(COLOR_WINDOWTEXT));
  if (stop) {
    int a = size * 3 / 10, b = size * 7 / 10 - stroke;
    Stroke(p.dc, a, a, b, b, stroke, RGB(255, 255, 255));
    Stroke(p.dc, b, a, a, b, stroke, RGB(255, 255, 255));
    return;
  }
  // The question mark: a hook of strokes and a dot.
  COLORREF ink = GetSysColor(COLOR_HIGHLIGHT);
  int l = size * 3 / 10, r = size * 7 / 10 - stroke, t = size / 5, m = size * 2 / 5, x = (size - stroke) / 2;
  Stroke(p.dc, l, t + stroke, l + stroke, t, stroke, ink);
  Stroke(p.dc, l + stroke, t, r - stroke, t, stroke, ink);
  Stroke(p.dc, r - stroke, t, r, t + stroke, stroke, ink);
  Stroke(p.dc, r, t + stroke, r, m, stroke, ink);
  Stroke(p.dc, r, m, x, m + stroke * 3 / 2, stroke, ink);
  Stroke(p.dc, x, m + stroke * 3 / 2, x, size * 13 / 20, stroke, ink);
  FillBox(p.dc, x, size * 3 / 4, x + stroke, size * 3 / 4 + stroke, ink);
}

// The square, or in character cells the state in brackets, then the label's lines, wrapped
// within the control and centred in its height (the first one beside the square).
void PaintCheckBox(const Painting& p, HWND window, bool focused) {
  int height = LineHeight(p.dc), indent = CheckBoxLabelIndent(height);
  auto widthOf = [&](const std::string& shown) { return TextWidth(p.dc, shown); };
  std::vector<std::string> lines = CheckBoxLines(window->text, p.client.right, height, widthOf);
  size_t room = static_cast<size_t>(std::max(1, p.client.bottom / std::max(height, 1)));
  if (lines.size() > room) lines.resize(room);
  int top = InCells(p.dc) ? 0 : (p.client.bottom - static_cast<int>(lines.size()) * height) / 2;
  bool highlight = focused && InCells(p.dc);  // character cells show the focus in colour
  if (InCells(p.dc)) {  // too small for a square: the state in brackets
    LabelColours(p.dc, window, highlight);
    RECT marker{0, 0, static_cast<int16_t>(std::min<int>(indent, p.client.right)), 1};
    DrawLabel(p.dc, 0, 0, highlight ? ETO_OPAQUE | ETO_CLIPPED : ETO_CLIPPED, marker, {window->check ? "[X] " : "[ ] "});
  } else {
    int box = std::min<int>(p.client.bottom, height - 1);
    int squareTop = lines.size() <= 1 ? (p.client.bottom - box) / 2 : top + (height - box) / 2;
    RECT square{0, static_cast<int16_t>(squareTop), static_cast<int16_t>(box), static_cast<int16_t>(squareTop + box)};
    FillRect(p.dc, &square, GetSysColor(COLOR_WINDOW));
    if (ThreeDimensional(p.dc, window)) SunkenEdge(p.dc, square);
    else Frame(p.dc, square, GetSysColor(COLOR_WINDOWTEXT), Line(p.dc));
    if (window->check) Tick(p.dc, ThreeDimensional(p.dc, window) ? Inset(square, Line(p.dc)) : square);
  }
  LabelColours(p.dc, window, highlight);
  int right = indent;
  for (size_t i = 0; i < lines.size(); i++) {
    Label label = LabelOf(lines[i], false);
    int y = top + static_cast<int>(i) * height;
    RECT shown{static_cast<int16_t>(indent), static_cast<int16_t>(y),
               static_cast<int16_t>(std::min<int>(indent + TextWidth(p.dc, label.shown), p.client.right)),
               static_cast<int16_t>(std::min<int>(y + height, p.client.bottom))};
    DrawLabel(p.dc, shown.left, shown.top, highlight ? ETO_OPAQUE | ETO_CLIPPED : ETO_CLIPPED, shown, label);
    right = std::max<int>(right, shown.right);
  }
  if (focused && !InCells(p.dc))
    FocusRect(p.dc, RECT{static_cast<int16_t>(indent - 2), static_cast<int16_t>(top), static_cast<int16_t>(right + 2),
                         static_cast<int16_t>(std::min<int>(top + static_cast<int>(lines.size()) * height, p.client.bottom))});
}

// In character cells the button that Enter presses has its label in brackets, where they fit:
// there is no thick frame to show it.
Label MarkedAsDefault(HDC dc, Label label, int width) {
  if (TextWidth(dc, "[" + label.shown + "]") > width) return label;
  label.shown = "[" + label.shown + "]";
  if (label.mnemonic >= 0) label.mnemonic++;
  return label;
}

void PaintPushButton(const Painting& p, HWND window, Label label, bool focused) {
  if (InCells(p.dc) && LooksDefault(window)) label = MarkedAsDefault(p.dc, label, p.client.right);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  int width = std::min<int>(TextWidth(p.dc, label.shown), p.client.right);
  int top = (p.client.bottom - LineHeight(p.dc)) / 2, shift = window->pressed && !InCells(p.dc) ? Line(p.dc) : 0;
  RECT shown{static_cast<int16_t>((p.client.right - width) / 2 + shift), static_cast<int16_t>(top + shift),
             static_cast<int16_t>((p.client.right + width) / 2 + shift), static_cast<int16_t>(top + shift + LineHeight(p.dc))};
  bool highlight = focused && InCells(p.dc);
  if (InCells(p.dc)) {
    Frame(p.dc, p.client, GetSysColor(COLOR_WINDOWTEXT), 1);
  } else {
    int line = Line(p.dc), frame = (LooksDefault(window) ? 2 : 1) * line;
    Frame(p.dc, p.client, GetSysColor(COLOR_WINDOWTEXT), frame);
    RECT inner = Inset(p.client, frame);
    if (window->pressed) Bevel(p.dc, inner, line, GetSysColor(COLOR_BTNSHADOW), face);
    else Bevel(p.dc, inner, 2 * line, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
  }
  LabelColours(p.dc, window, highlight);
  DrawLabel(p.dc, shown.left, shown.top, highlight ? ETO_OPAQUE | ETO_CLIPPED : ETO_CLIPPED, shown, label);
  if (focused && !InCells(p.dc)) FocusRect(p.dc, Inset(p.client, 4 * Line(p.dc)));
}

void PaintButton(HWND window) {
  Painting p(window);
  bool focused = TopLevelOf(window)->focus == window;
  FillRect(p.dc, &p.client, GetSysColor(COLOR_BTNFACE));
  UINT type = window->style & 0xF;
  if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) PaintCheckBox(p, window, focused);
  else PaintPushButton(p, window, LabelOf(window->text, false), focused);
}

bool Inside(HWND window, LPARAM point) {
  int x = static_cast<int16_t>(LOWORD(point)), y = static_cast<int16_t>(HIWORD(point));
  return x >= 0 && y >= 0 && x < window->rect.right - window->rect.left && y < window->rect.bottom - window->rect.top;
}

// A push button's look depends on where the focus is: its siblings are drawn again.
void RedrawPushButtons(HWND dialog) {
  for (HWND child : dialog->children)
    if (IsPushButton(child)) InvalidateRect(child, nullptr, TRUE);
}

void ReplaceSelection(HWND edit, const std::string& with) {
  int start = std::min(edit->selectionStart, edit->selectionEnd), end = std::max(edit->selectionStart, edit->selectionEnd);
  if (edit->text.size() - (end - start) + with.size() > edit->limit) return;
  edit->text.replace(start, end - start, with);
  edit->selectionStart = edit->selectionEnd = start + static_cast<int>(with.size());
  InvalidateRect(edit, nullptr, TRUE);
}

// Moves the caret; with `extend` (Shift held, or the mouse dragged) the selection's anchor stays.
void MoveCaret(HWND edit, int to, bool extend) {
  edit->selectionEnd = std::clamp(to, 0, static_cast<int>(edit->text.size()));
  if (!extend) edit->selectionStart = edit->selectionEnd;
  InvalidateRect(edit, nullptr, TRUE);
}

void EditKey(HWND edit, WPARAM key) {
  int caret = edit->selectionEnd;
  bool extend = GetKeyState(VK_SHIFT) < 0;
  switch (key) {
    case VK_LEFT: MoveCaret(edit, PreviousCharacter(edit->text, caret), extend); break;
    case VK_RIGHT: MoveCaret(edit, NextCharacter(edit->text, caret), extend); break;
    case VK_HOME: MoveCaret(edit, 0, extend); break;
    case VK_END: MoveCaret(edit, static_cast<int>(edit->text.size()), extend); break;
    case VK_DELETE:
      if (edit->selectionStart == edit->selectionEnd) edit->selectionEnd = NextCharacter(edit->text, caret);
      ReplaceSelection(edit, "");
      break;
  }
}

void SelectAll(HWND edit) {
  edit->selectionStart = 0;
  edit->selectionEnd = static_cast<int>(edit->text.size());
  InvalidateRect(edit, nullptr, TRUE);
}

void EditChar(HWND edit, char c) {
  if (c == CtrlA) return SelectAll(edit);
  if (c == '\b') {
    if (edit->selectionStart == edit->selectionEnd) edit->selectionStart = PreviousCharacter(edit->text, edit->selectionEnd);
    ReplaceSelection(edit, "");
  } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
    ReplaceSelection(edit, std::string(1, c));
  }
}

// The text position nearest to x in the field's client area (the caret where one clicks).
int PositionAt(HWND edit, int x) {
  HDC dc = GetDC(edit);
  std::string shown = ShownEditText(edit);
  int target = x - Margin(dc) + edit->scroll, best = 0, bestDistance = 1 << 30;
  for (int i = 0, shownAt = 0;; i = NextCharacter(edit->text, i), shownAt = (edit->style & ES_PASSWORD) ? shownAt + 1 : i) {
    int distance = std::abs(TextWidth(dc, shown.substr(0, shownAt)) - target);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
    if (i >= static_cast<int>(edit->text.size())) break;
  }
  ReleaseDC(edit, dc);
  return best;
}

// The character under x in the field's client area (the last one where x lies past its end).
int CharacterAt(HWND edit, int x) {
  HDC dc = GetDC(edit);
  std::string shown = ShownEditText(edit);
  int target = x - Margin(dc) + edit->scroll, at = 0;
  for (int i = 0, shownAt = 0; i < static_cast<int>(edit->text.size());
       i = NextCharacter(edit->text, i), shownAt = (edit->style & ES_PASSWORD) ? shownAt + 1 : i) {
    if (TextWidth(dc, shown.substr(0, shownAt)) > target) break;
    at = i;
  }
  ReleaseDC(edit, dc);
  return at;
}

// Words of a folder field end at blanks and separators, so that a double click takes one part
// of a path; on a blank or separator it takes the run of them.
bool WordBreak(char c) { return c == ' ' || c == '/' || c == '\\'; }

void SelectWordAt(HWND edit, int at) {
  const std::string& t = edit->text;
  if (t.empty() || (edit->style & ES_PASSWORD)) return SelectAll(edit);  // a password shows no words
  bool breaks = WordBreak(t[at]);
  int start = at, end = at;
  while (start > 0 && WordBreak(t[PreviousCharacter(t, start)]) == breaks) start = PreviousCharacter(t, start);
  while (end < static_cast<int>(t.size()) && WordBreak(t[end]) == breaks) end = NextCharacter(t, end);
  edit->selectionStart = start;
  edit->selectionEnd = end;
  InvalidateRect(edit, nullptr, TRUE);
}

// The first button: a press puts the caret (Shift extends the selection), a double click
// selects the word, a third press soon after it the whole text.
void EditButtonDown(HWND edit, UINT message, LPARAM point) {
  SetFocus(edit);
  int x = static_cast<int16_t>(LOWORD(point));
  bool third = message == WM_LBUTTONDOWN && edit->wordSelected && GetTickCount() - edit->wordSelectedAt <= DoubleClickTime;
  edit->wordSelected = message == WM_LBUTTONDBLCLK;
  edit->wordSelectedAt = GetTickCount();
  edit->holdSelection = message == WM_LBUTTONDBLCLK || third;
  if (third) return SelectAll(edit);
  if (message == WM_LBUTTONDBLCLK) return SelectWordAt(edit, CharacterAt(edit, x));
  MoveCaret(edit, PositionAt(edit, x), GetKeyState(VK_SHIFT) < 0);
}

}  // namespace

std::string ShownText(const std::string& text, bool noPrefix) { return LabelOf(text, noPrefix).shown; }

int CheckBoxLabelIndent(int lineHeight) { return lineHeight < 3 ? 4 : lineHeight - 1 + 2 * (lineHeight / 6); }

std::vector<std::string> CheckBoxLines(const std::string& text, int controlWidth, int lineHeight,
                                       const std::function<int(const std::string&)>& widthOf) {
  if (text.empty()) return {};
  return WrapText(text, std::max(1, controlWidth - CheckBoxLabelIndent(lineHeight)), false, widthOf);
}

std::vector<std::string> WrapText(const std::string& text, int width, bool noPrefix,
                                  const std::function<int(const std::string&)>& widthOf) {
  auto widthOfRaw = [&](const std::string& s) { return widthOf(LabelOf(s, noPrefix).shown); };
  // The longest start of a word that fits (one character at least).
  auto fittingPart = [&](const std::string& word) {
    size_t fits = 1;
    while (fits < word.size() && widthOfRaw(word.substr(0, fits + 1)) <= width) fits++;
    return fits;
  };
  std::vector<std::string> out;
  for (const std::string& line : Lines(text)) {
    std::string current;
    size_t at = 0;
    while (at <= line.size()) {
      size_t blank = line.find(' ', at);
      std::string word = line.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
      std::string candidate = current.empty() ? word : current + " " + word;
      if (widthOfRaw(candidate) <= width || (current.empty() && word.empty())) {
        current = candidate;
      } else if (!current.empty() && widthOfRaw(word) <= width) {
        out.push_back(current);
        current = word;
      } else {  // a word wider than the line: as much of it as fits, the rest on the next
        if (!current.empty()) out.push_back(current);
        while (word.size() > 1 && widthOfRaw(word) > width) {
          size_t part = fittingPart(word);
          out.push_back(word.substr(0, part));
          word.erase(0, part);
        }
        current = word;
      }
      if (blank == std::string::npos) break;
      at = blank + 1;
    }
    out.push_back(current);
  }
  return out;
}

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      if ((window->style & 0xF) == SS_ICON) PaintIcon(window);
      else PaintStatic(window);
      return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: PaintEdit(window); return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case EM_LIMITTEXT: window->limit = wParam ? wParam : 30000; return 0;
    case EM_SETSEL: {
      int size = static_cast<int>(window->text.size());
      window->selectionStart = std::min<int>(LOWORD(lParam), size);
      window->selectionEnd = std::min<int>(HIWORD(lParam), size);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case EM_GETSEL: return MAKELPARAM(static_cast<WORD>(window->selectionStart), static_cast<WORD>(window->selectionEnd));
    case WM_CHAR: EditChar(window, static_cast<char>(wParam)); return 0;
    case WM_KEYDOWN: EditKey(window, wParam); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: EditButtonDown(window, message, lParam); return 0;
    case WM_LBUTTONUP: window->holdSelection = false; return 0;
    case WM_MOUSEMOVE:
      if ((wParam & MK_LBUTTON) && !window->holdSelection)
        MoveCaret(window, PositionAt(window, static_cast<int16_t>(LOWORD(lParam))), true);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(window, nullptr, TRUE);
      if (window->parent) RedrawPushButtons(window->parent);
      return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: PaintButton(window); return 0;
    case WM_GETDLGCODE: {
      UINT type = window->style & 0xF;
      if (type > BS_DEFPUSHBUTTON) return DLGC_BUTTON;
      return DLGC_BUTTON | (type == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    }
    case WM_LBUTTONDOWN:
      SetFocus(window);
      window->pressed = true;
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_LBUTTONUP:
      // Released over the button it was pressed on: a click.
      if (window->pressed && window->enabled && Inside(window, lParam)) ClickButton(window);
      window->pressed = false;
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) ClickButton(window);
      return 0;
    case BM_SETCHECK: window->check = wParam; InvalidateRect(window, nullptr, TRUE); return 0;
    case BM_GETCHECK: return window->check;
    case BM_SETSTYLE:
      window->style = (window->style & ~0xFu) | (wParam & 0xF);
      if (lParam) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(window, nullptr, TRUE);
      if (window->parent) RedrawPushButtons(window->parent);
      return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}
