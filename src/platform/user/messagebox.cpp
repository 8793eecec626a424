// Message boxes: a small dialog of a text and the buttons the style asks for.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/keyboard.h"
#include "platform/user/window_manager.h"

namespace {
constexpr WORD TextId = 0xFFFF;

struct BoxButton {
  int id;
  const char* label;
  const char* name;
};

std::vector<BoxButton> ButtonsFor(UINT style) {
  switch (style & 0xF) {
    case MB_OKCANCEL: return {{IDOK, "OK", "ok"}, {IDCANCEL, "Abbrechen", "cancel"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Ja", "yes"}, {IDNO, "&Nein", "no"}, {IDCANCEL, "Abbrechen", "cancel"}};
    case MB_YESNO: return {{IDYES, "&Ja", "yes"}, {IDNO, "&Nein", "no"}};
    default: return {{IDOK, "OK", "ok"}};
  }
}

const char* ButtonSetName(UINT style) {
  switch (style & 0xF) {
    case MB_OKCANCEL: return "okcancel";
    case MB_YESNOCANCEL: return "yesnocancel";
    case MB_YESNO: return "yesno";
    default: return "ok";
  }
}

const char* IconName(UINT style) {
  return (style & 0xF0) == MB_ICONSTOP ? "stop" : (style & 0xF0) == MB_ICONQUESTION ? "question" : "none";
}

BOOL BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND) return FALSE;
  int id = static_cast<int>(wParam);
  if (id == IDCANCEL && !GetDlgItem(box, IDCANCEL)) {
    // Escape: OK in an OK-only box, nothing where Yes and No are the only answers.
    if ((box->boxStyle & 0xF) == MB_OK) EndDialog(box, IDOK);
    return TRUE;
  }
  if (GetDlgItem(box, id)) EndDialog(box, id);
  return TRUE;
}

int LongestLine(const std::string& text) {
  int longest = 0, current = 0;
  for (char c : text) {
    current = c == '\n' ? 0 : current + 1;
    longest = std::max(longest, current);
  }
  return longest;
}

HWND BuildBox(HWND owner, const std::string& text, const std::string& caption, UINT style) {
  FontMetrics font = Display().Font("MS Sans Serif", 8 * Display().LogPixelsY() / 72);
  std::vector<BoxButton> buttons = ButtonsFor(style);
  int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  int buttonWidth = 10 * font.averageWidth, buttonHeight = font.height * 7 / 4, gap = font.averageWidth * 2;
  int textWidth = std::min(LongestLine(text), 90) * font.averageWidth;
  int width = std::max<int>(textWidth, static_cast<int>(buttons.size()) * (buttonWidth + gap)) + 2 * gap;
  int height = lines * font.height + buttonHeight + 3 * gap;
  int left = (Display().ScreenWidth() - width) / 2, top = (Display().ScreenHeight() - height) / 2;
  RECT frame{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(left + width),
             static_cast<int16_t>(top + height)};
  HWND box = CreateTopLevel(WindowKind::MessageBox, caption, WS_POPUP | WS_VISIBLE | WS_CAPTION, frame, owner);
  box->font = font;
  box->boxStyle = style;
  box->dialogProc = BoxProc;
  RECT textArea{static_cast<int16_t>(gap), static_cast<int16_t>(gap), static_cast<int16_t>(width - gap),
                static_cast<int16_t>(gap + lines * font.height)};
  CreateChild(box, "STATIC", text, WS_CHILD | WS_VISIBLE | SS_NOPREFIX, textArea, TextId);
  int x = (width - static_cast<int>(buttons.size()) * (buttonWidth + gap) + gap) / 2;
  int defaultIndex = (style & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
  for (size_t i = 0; i < buttons.size(); i++) {
    RECT r{static_cast<int16_t>(x), static_cast<int16_t>(height - gap - buttonHeight), static_cast<int16_t>(x + buttonWidth),
           static_cast<int16_t>(height - gap)};
    DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (static_cast<int>(i) == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    CreateChild(box, "BUTTON", buttons[i].label, buttonStyle, r, static_cast<WORD>(buttons[i].id));
    x += buttonWidth + gap;
  }
  box->defaultId = static_cast<WORD>(buttons[defaultIndex].id);
  box->focus = GetDlgItem(box, buttons[defaultIndex].id);
  return box;
}

const char* AnswerName(UINT style, int id) {
  for (const BoxButton& b : ButtonsFor(style))
    if (b.id == id) return b.name;
  return "none";
}
}  // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  std::string shownText = text ? text : "", shownCaption = caption ? caption : "";
  HWND box = BuildBox(owner, shownText, shownCaption, style);
  int answer = RunDialog(box, owner);
  Display().Note("box " + AnsiToHost(shownCaption) + " | " + IconName(style) + " | " + ButtonSetName(style) + " | " +
                 AnsiToHost(shownText) + " -> " + AnswerName(style, answer));
  return answer;
}
