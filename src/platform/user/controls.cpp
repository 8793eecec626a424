// The standard controls: STATIC, EDIT and BUTTON.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/user/window_manager.h"

namespace {

// The text as shown: "&x" underlines x (shown plain here), "&&" is a literal "&".
std::string WithoutPrefixes(const std::string& text, bool noPrefix) {
  if (noPrefix) return text;
  std::string shown;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '&' && i + 1 < text.size()) i++;
    shown += text[i];
  }
  return shown;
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

// The lines of a text as they fit the width: broken at blanks, as static controls wrap.
std::vector<std::string> Wrapped(HDC dc, const std::string& text, int width) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(text)) {
    std::string current;
    size_t at = 0;
    while (at <= line.size()) {
      size_t blank = line.find(' ', at);
      std::string word = line.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
      std::string candidate = current.empty() ? word : current + " " + word;
      if (!current.empty() && TextWidth(dc, candidate) > width) {
        out.push_back(current);
        current = word;
      } else {
        current = candidate;
      }
      if (blank == std::string::npos) break;
      at = blank + 1;
    }
    out.push_back(current);
  }
  return out;
}

void DrawLines(HDC dc, const RECT& area, const std::string& text, UINT alignment, bool wrap = false) {
  int y = area.top, height = LineHeight(dc);
  for (const std::string& line : wrap ? Wrapped(dc, text, area.right - area.left) : Lines(text)) {
    int width = TextWidth(dc, line);
    int x = alignment == SS_CENTER ? (area.left + area.right - width) / 2 : alignment == SS_RIGHT ? area.right - width : area.left;
    ExtTextOut(dc, x, y, ETO_CLIPPED, &area, line.c_str(), static_cast<UINT>(line.size()), nullptr);
    y += height;
  }
}

struct Painting {
  explicit Painting(HWND window) : window(window), dc(BeginPaint(window, &paint)) { GetClientRect(window, &client); }
  ~Painting() {
    EndPaint(window, &paint);
    Display().Flush(TopLevelOf(window)->surface);
  }
  HWND window;
  PAINTSTRUCT paint;
  HDC dc;
  RECT client;
};

void Frame(HDC dc, RECT r, COLORREF colour, int thickness) {
  for (int i = 0; i < thickness; i++) {
    FrameRect(dc, &r, colour);
    r = {static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.top + 1), static_cast<int16_t>(r.right - 1),
         static_cast<int16_t>(r.bottom - 1)};
  }
}

RECT Inset(const RECT& r, int by) {
  return {static_cast<int16_t>(r.left + by), static_cast<int16_t>(r.top + by), static_cast<int16_t>(r.right - by),
          static_cast<int16_t>(r.bottom - by)};
}

void PaintStatic(HWND window) {
  Painting p(window);
  FillRect(p.dc, &p.client, GetSysColor(COLOR_BTNFACE));
  SetBkColor(p.dc, GetSysColor(COLOR_BTNFACE));
  SetTextColor(p.dc, GetSysColor(COLOR_WINDOWTEXT));
  DrawLines(p.dc, p.client, WithoutPrefixes(window->text, window->style & SS_NOPREFIX), window->style & 0x3, true);
}

void PaintEdit(HWND window) {
  Painting p(window);
  FillRect(p.dc, &p.client, GetSysColor(COLOR_WINDOW));
  if (window->style & WS_BORDER) Frame(p.dc, p.client, GetSysColor(COLOR_WINDOWTEXT), 1);
  std::string shown = (window->style & ES_PASSWORD) ? std::string(window->text.size(), '*') : window->text;
  RECT inner = Inset(p.client, Margin(p.dc));
  // Scroll so that the caret stays inside the field.
  int caretX = TextWidth(p.dc, shown.substr(0, window->selectionEnd));
  int room = inner.right - inner.left;
  if (caretX - window->scroll > room) window->scroll = caretX - room;
  if (caretX < window->scroll) window->scroll = caretX;
  SetBkColor(p.dc, GetSysColor(COLOR_WINDOW));
  SetTextColor(p.dc, GetSysColor(COLOR_WINDOWTEXT));
  ExtTextOut(p.dc, inner.left - window->scroll, inner.top, ETO_CLIPPED, &inner, shown.c_str(), static_cast<UINT>(shown.size()), nullptr);
  if (TopLevelOf(window)->focus == window) {
    RECT caret{static_cast<int16_t>(inner.left + caretX - window->scroll), inner.top,
               static_cast<int16_t>(inner.left + caretX - window->scroll + 1), inner.bottom};
    FillRect(p.dc, &caret, GetSysColor(COLOR_WINDOWTEXT));
  }
}

void PaintButton(HWND window) {
  Painting p(window);
  bool focused = TopLevelOf(window)->focus == window;
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  FillRect(p.dc, &p.client, face);
  // The focus shows as the label in the highlight colours.
  SetBkColor(p.dc, focused ? GetSysColor(COLOR_HIGHLIGHT) : face);
  SetTextColor(p.dc, focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : window->enabled ? GetSysColor(COLOR_BTNTEXT) : RGB(128, 128, 128));
  UINT options = focused ? ETO_OPAQUE | ETO_CLIPPED : ETO_CLIPPED;
  std::string text = WithoutPrefixes(window->text, false);
  UINT type = window->style & 0xF;
  if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) {
    int box = std::min<int>(p.client.bottom, LineHeight(p.dc) - 1);
    if (box < 3) {  // too small for a square: a display of character cells
      text = std::string(window->check ? "[X] " : "[ ] ") + text;
      box = 0;
    } else {
      RECT square{0, 0, static_cast<int16_t>(box), static_cast<int16_t>(box)};
      FillRect(p.dc, &square, GetSysColor(COLOR_WINDOW));
      Frame(p.dc, square, GetSysColor(COLOR_WINDOWTEXT), 1);
      if (window->check) {
        RECT mark = Inset(square, Margin(p.dc) + 1);
        FillRect(p.dc, &mark, GetSysColor(COLOR_WINDOWTEXT));
      }
      box += 2 * Margin(p.dc);
    }
    RECT label{static_cast<int16_t>(box), 0, p.client.right, p.client.bottom};
    RECT shown{label.left, label.top, static_cast<int16_t>(std::min<int>(label.left + TextWidth(p.dc, text), label.right)),
               static_cast<int16_t>(std::min<int>(LineHeight(p.dc), label.bottom))};
    ExtTextOut(p.dc, label.left, 0, options, &shown, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    return;
  }
  Frame(p.dc, p.client, GetSysColor(COLOR_WINDOWTEXT), type == BS_DEFPUSHBUTTON ? 2 : 1);
  int width = std::min<int>(TextWidth(p.dc, text), p.client.right);
  int top = (p.client.bottom - LineHeight(p.dc)) / 2;
  RECT shown{static_cast<int16_t>((p.client.right - width) / 2), static_cast<int16_t>(top),
             static_cast<int16_t>((p.client.right + width) / 2), static_cast<int16_t>(top + LineHeight(p.dc))};
  ExtTextOut(p.dc, shown.left, shown.top, options, &shown, text.c_str(), static_cast<UINT>(text.size()), nullptr);
}

void ReplaceSelection(HWND edit, const std::string& with) {
  int start = std::min(edit->selectionStart, edit->selectionEnd), end = std::max(edit->selectionStart, edit->selectionEnd);
  if (edit->text.size() - (end - start) + with.size() > edit->limit) return;
  edit->text.replace(start, end - start, with);
  edit->selectionStart = edit->selectionEnd = start + static_cast<int>(with.size());
  InvalidateRect(edit, nullptr, TRUE);
}

void MoveCaret(HWND edit, int to) {
  edit->selectionStart = edit->selectionEnd = std::clamp(to, 0, static_cast<int>(edit->text.size()));
  InvalidateRect(edit, nullptr, TRUE);
}

void EditKey(HWND edit, WPARAM key) {
  int caret = edit->selectionEnd;
  switch (key) {
    case VK_LEFT: MoveCaret(edit, caret - 1); break;
    case VK_RIGHT: MoveCaret(edit, caret + 1); break;
    case VK_HOME: MoveCaret(edit, 0); break;
    case VK_END: MoveCaret(edit, static_cast<int>(edit->text.size())); break;
    case VK_DELETE:
      if (edit->selectionStart == edit->selectionEnd) edit->selectionEnd = std::min(caret + 1, static_cast<int>(edit->text.size()));
      ReplaceSelection(edit, "");
      break;
  }
}

void EditChar(HWND edit, char c) {
  if (c == '\b') {
    if (edit->selectionStart == edit->selectionEnd) edit->selectionStart = std::max(0, edit->selectionEnd - 1);
    ReplaceSelection(edit, "");
  } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
    ReplaceSelection(edit, std::string(1, c));
  }
}
}  // namespace

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: PaintStatic(window); return 0;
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
    case WM_LBUTTONDOWN: SetFocus(window); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(window, nullptr, TRUE); return 0;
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
    case WM_LBUTTONDOWN: SetFocus(window); return 0;
    case WM_LBUTTONUP:
      if (window->enabled) ClickButton(window);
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
    case WM_KILLFOCUS: InvalidateRect(window, nullptr, TRUE); return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}
