// Message boxes: a small dialog of a text and the buttons the style asks for.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/keyboard.h"
#include "platform/language.h"
#include "platform/user/window_manager.h"

namespace {
constexpr WORD TextId = 0xFFFF, IconId = 0xFFFE;

struct BoxButton {
  int id;
  const char* label;
  const char* name;
};

// Labelled in the interface's language, as the system labels them.
std::vector<BoxButton> ButtonsFor(UINT style) {
  BoxButton ok{IDOK, InterfaceTextOf(InterfaceText::ButtonOk), "ok"};
  BoxButton cancel{IDCANCEL, InterfaceTextOf(InterfaceText::ButtonCancel), "cancel"};
  BoxButton yes{IDYES, InterfaceTextOf(InterfaceText::ButtonYes), "yes"};
  BoxButton no{IDNO, InterfaceTextOf(InterfaceText::ButtonNo), "no"};
  switch (style & 0xF) {
    case MB_OKCANCEL: return {ok, cancel};
    case MB_YESNOCANCEL: return {yes, no, cancel};
    case MB_YESNO: return {yes, no};
    default: return {ok};
  }
}

// The second button where the style asks for it, else the first.
size_t DefaultButton(UINT style, const std::vector<BoxButton>& buttons) { return (style & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0; }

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

RECT At(int left, int top, int width, int height) {
  return {static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(left + width),
          static_cast<int16_t>(top + height)};
}

// What the caption needs across: character cells draw it on the top edge between blanks and
// corners; a window manager sets it in a bold face beside the window's icon and its buttons.
int CaptionRoom(const std::string& caption, const FontMetrics& font,
                const std::function<int(const std::string&)>& widthOf) {
  if (font.height < 3) return widthOf(caption) + 4;
  return widthOf(caption) * 6 / 5 + 8 * font.height;
}

// The text wraps to about 5/8 of the screen's width, and the box grows to hold all of it
// (short of the screen's height, where its last line ends in "...").
HWND BuildBox(HWND owner, const std::string& text, const std::string& caption, UINT style) {
  DisplayDriver& display = Display();
  FontMetrics font = display.Font("MS Sans Serif", 8 * display.LogPixelsY() / 72);
  bool cells = font.height < 3;
  std::vector<BoxButton> buttons = ButtonsFor(style);
  int buttonWidth = 10 * font.averageWidth, buttonHeight = font.height * 7 / 4, gap = font.averageWidth * 2;
  int rowGap = cells ? 1 : gap;  // a row of cells is as tall as two are wide
  bool hasIcon = (style & 0xF0) == MB_ICONSTOP || (style & 0xF0) == MB_ICONQUESTION;
  int iconWidth = hasIcon ? (cells ? 3 : font.height * 5 / 2) : 0, iconHeight = hasIcon ? (cells ? 1 : iconWidth) : 0;
  int iconRoom = hasIcon ? iconWidth + gap : 0;
  auto widthOf = [&](const std::string& shown) { return display.TextWidth(font, shown); };
  int wrapWidth = std::max(display.ScreenWidth() * 5 / 8 - 2 * gap - iconRoom, 10 * font.averageWidth);
  std::vector<std::string> lines = WrapText(text, wrapWidth, true, widthOf);
  int textWidth = 0;
  for (const std::string& line : lines) textWidth = std::max(textWidth, widthOf(line));
  int frame = cells ? 2 : font.height * 2;  // the caption and edges around the client area
  int textHeight = std::min(static_cast<int>(lines.size()) * font.height,
                            std::max(font.height, display.ScreenHeight() - frame - buttonHeight - 3 * rowGap));
  int buttonsWidth = static_cast<int>(buttons.size()) * (buttonWidth + gap) - gap;
  int width = std::max({textWidth + iconRoom + 2 * gap, buttonsWidth + 2 * gap,
                        std::min(CaptionRoom(caption, font, widthOf), display.ScreenWidth())});
  int bodyHeight = std::max(textHeight, iconHeight);
  int height = bodyHeight + buttonHeight + 3 * rowGap;
  int left = (display.ScreenWidth() - width) / 2, top = (display.ScreenHeight() - height) / 2;
  HWND box = CreateTopLevel(WindowKind::MessageBox, caption, WS_POPUP | WS_VISIBLE | WS_CAPTION, At(left, top, width, height), owner);
  box->font = font;
  box->boxStyle = style;
  box->dialogProc = BoxProc;
  if (hasIcon) CreateChild(box, "STATIC", IconName(style), WS_CHILD | WS_VISIBLE | SS_ICON, At(gap, rowGap, iconWidth, iconHeight), IconId);
  CreateChild(box, "STATIC", text, WS_CHILD | WS_VISIBLE | SS_NOPREFIX,
              At(gap + iconRoom, rowGap + (bodyHeight - textHeight) / 2, textWidth + 1, textHeight), TextId);
  int x = (width - buttonsWidth) / 2;
  int defaultIndex = static_cast<int>(DefaultButton(style, buttons));
  for (size_t i = 0; i < buttons.size(); i++) {
    DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (static_cast<int>(i) == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    CreateChild(box, "BUTTON", buttons[i].label, buttonStyle, At(x, height - rowGap - buttonHeight, buttonWidth, buttonHeight),
                static_cast<WORD>(buttons[i].id));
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

std::string BoxNote(const std::string& caption, UINT style, const std::string& text, int answer) {
  return "box " + AnsiToHost(caption) + " | " + IconName(style) + " | " + ButtonSetName(style) + " | " + AnsiToHost(text) +
         " -> " + AnswerName(style, answer);
}

// Where nobody is left to answer the box, its default answer is taken without making it; the
// transcript has its line all the same.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  std::string shownText = text ? text : "", shownCaption = caption ? caption : "";
  int answer;
  if (!Display().AnswersLeft()) {
    std::vector<BoxButton> buttons = ButtonsFor(style);
    answer = buttons[DefaultButton(style, buttons)].id;
  } else {
    answer = RunDialog(BuildBox(owner, shownText, shownCaption, style), owner);
  }
  Display().Note(BoxNote(shownCaption, style, shownText, answer));
  return answer;
}
