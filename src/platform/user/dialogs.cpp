/*
 * Builds modal dialogs from templates, runs them and gives the keyboard its meaning in them.
 * DialogBoxIndirect has the template parsed, CreateFromTemplate turns dialog units into pixels and
 * makes the windows, and RunDialog, which message boxes use too, sends WM_INITDIALOG and stays in
 * the modal loop until EndDialog sets `ended`. HandleDialogKeys turns keys into focus moves or
 * WM_COMMAND, while DefDialogProc offers each message to the dialog's own procedure before its
 * defaults. They share the dialog's window record, above all `focus`, `defaultId`, `ended` and
 * `result`.
 */
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/keyboard.h"
#include "platform/user/dialog_template.h"
#include "platform/user/window_manager.h"

namespace {
bool IsTabStop(HWND w) { return w->visible && w->enabled && (w->style & WS_TABSTOP); }

bool IsPushButton(HWND w) { return w->kind == WindowKind::Button && (w->style & 0xF) <= BS_DEFPUSHBUTTON; }

// An edit control has its whole text selected on arrival, so that typing replaces it.
void FocusControl(HWND control) {
  SetFocus(control);
  if (control->kind == WindowKind::Edit) SendMessage(control, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
}

// Searches the children in order, wrapping at the ends. The last step comes back to `from`, so a
// lone tab stop is its own successor; null means that no child can take the focus.
HWND NextTabStop(HWND dialog, HWND from, bool backwards) {
  const auto& c = dialog->children;
  int n = static_cast<int>(c.size());
  int at = -1;
  for (int i = 0; i < n; i++)
    if (c[i] == from) at = i;
  for (int step = 1; step <= n; step++) {
    // A `from` that is no child starts just outside the list: forwards at index 0, backwards at n
    // - 1. The 2 * n keeps the dividend positive: with n = 4, at = 0 and one step back, (0 - 1 +
    // 8) % 4 = 3.
    int i = ((at < 0 ? (backwards ? 0 : -1) : at) + (backwards ? -step : step) % n + 2 * n) % n;
    if (IsTabStop(c[i])) return c[i];
  }
  return nullptr;
}

// The controls of the group that holds `control`: from a WS_GROUP control up to the next.
HWND NextInGroup(HWND dialog, HWND control, bool backwards) {
  const auto& c = dialog->children;
  int at = -1;
  for (size_t i = 0; i < c.size(); i++)
    if (c[i] == control) at = static_cast<int>(i);
  if (at < 0) return nullptr;
  int first = at, last = at;
  while (first > 0 && !(c[first]->style & WS_GROUP)) first--;
  while (last + 1 < static_cast<int>(c.size()) && !(c[last + 1]->style & WS_GROUP)) last++;
  int size = last - first + 1;
  // Stops short of a full round, so `control` itself is not returned and a group of one gives
  // null. In a group at 2 to 4, one step back from 2 is 2 + (-1 % 3 + 3) % 3 = 4.
  for (int step = 1; step < size; step++) {
    int i = first + ((at - first + (backwards ? -step : step)) % size + size) % size;
    if (c[i]->visible && c[i]->enabled && c[i]->kind != WindowKind::Static) return c[i];
  }
  return nullptr;
}

// The first match in child order wins. A button is clicked at once; another control, such as a
// label, passes the focus to the next tab stop after it, so a label must stand before its field.
// Where no tab stop follows, the search goes on.
bool FollowMnemonic(HWND dialog, char letter) {
  const auto& c = dialog->children;
  for (size_t i = 0; i < c.size(); i++) {
    HWND w = c[i];
    if (!w->visible || !w->enabled || (w->kind == WindowKind::Static && (w->style & SS_NOPREFIX))) continue;
    if (MnemonicOf(w->text) != letter) continue;
    if (w->kind == WindowKind::Button) {
      SetFocus(w);
      ClickButton(w);
      return true;
    }
    for (size_t j = i + 1; j < c.size(); j++)
      if (IsTabStop(c[j])) {
        FocusControl(c[j]);
        return true;
      }
  }
  return false;
}

void SendCommand(HWND dialog, int id) { SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), 0); }

// A focused push button answers for itself, whatever the default is. Otherwise the default
// control's id is sent, or IDOK if no control has that id; a disabled default makes Enter do
// nothing.
void PressEnter(HWND dialog) {
  HWND focus = dialog->focus;
  if (focus && IsPushButton(focus)) return SendCommand(dialog, focus->id);
  HWND defaultControl = GetDlgItem(dialog, dialog->defaultId);
  if (!defaultControl) return SendCommand(dialog, IDOK);
  if (defaultControl->enabled) SendCommand(dialog, dialog->defaultId);
}

bool WantsCharacters(HWND w) { return w && (SendMessage(w, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS); }

bool IsClass(const DialogItem& item, const char* name) { return UpperCase(item.className) == name; }

// Whether an item's text fits its control with `unit` pixels per 4 dialog units across (in
// hundredths of a pixel): a static's lines, wrapped, in its height; a button's label (and a
// check box's square) in its width.
bool TextFits(const DialogItem& item, const FontMetrics& font, int unit) {
  if (item.text.empty()) return true;
  auto widthOf = [&](const std::string& shown) { return Display().TextWidth(font, shown); };
  // For example, cx = 50 at unit 600 is 50 * 600 / 400 = 75 pixels.
  int width = MulDivRounded(item.cx, unit, 400), height = MulDivRounded(item.cy, font.height, 8);
  bool cells = font.height < 3;
  if (IsClass(item, "STATIC") && (item.style & 0xF) != SS_ICON) {
    if (cells) return true;  // statics in character cells grow in height instead
    size_t lines = WrapText(item.text, width, item.style & SS_NOPREFIX, widthOf).size();
    return static_cast<int>(lines) * font.height <= std::max(height, font.height);
  }
  if (!IsClass(item, "BUTTON")) return true;
  bool checkBox = (item.style & 0xF) == BS_CHECKBOX || (item.style & 0xF) == BS_AUTOCHECKBOX;
  int square = checkBox ? CheckBoxLabelIndent(font.height) : (cells ? 0 : 4);
  return widthOf(ShownText(item.text, false)) + square <= width;
}

// The horizontal dialog unit: the font's average character width, widened (by up to a half,
// in steps of 5 %) where a text of the template would not fit in the font this machine has.
int FittingUnit(const DialogTemplate& t, const FontMetrics& font) {
  // An average width of 6 tries 600, 630, 660 and so on below 900, and settles for 900 even if
  // some text still does not fit.
  int base = font.averageWidth * 100;
  for (int unit = base; unit < base * 3 / 2; unit += base / 20) {
    bool fits = true;
    for (const DialogItem& item : t.items) fits = fits && TextFits(item, font, unit);
    if (fits) return unit;
  }
  return base * 3 / 2;
}

HWND CreateFromTemplate(const DialogTemplate& t, HWND owner, DLGPROC proc) {
  DisplayDriver& display = Display();
  FontMetrics font = display.Font(t.fontFace, t.pointSize * display.LogPixelsY() / 72);
  int unit = FittingUnit(t, font);
  auto px = [&](int x, int y, int cx, int cy) {
    // The size is rounded apart from the position, so controls of equal cx come out equally wide
    // wherever they stand.
    int left = MulDivRounded(x, unit, 400), top = MulDivRounded(y, font.height, 8);
    return RECT{static_cast<int16_t>(left), static_cast<int16_t>(top),
                static_cast<int16_t>(left + MulDivRounded(cx, unit, 400)),
                static_cast<int16_t>(top + MulDivRounded(cy, font.height, 8))};
  };
  HWND dialog = CreateTopLevel(WindowKind::Dialog, t.caption, t.style, px(t.x, t.y, t.cx, t.cy), owner);
  dialog->font = font;
  dialog->dialogProc = proc;
  for (const DialogItem& item : t.items) {
    HWND control = CreateChild(dialog, item.className, item.text, item.style, px(item.x, item.y, item.cx, item.cy), item.id);
    // One control that cannot be made fails the whole dialog, and the windows made so far go with
    // it.
    if (!control) {
      DestroyWindow(dialog);
      return nullptr;
    }
    // With several default buttons the last one counts; with none, `defaultId` keeps its initial
    // IDOK.
    if (control->kind == WindowKind::Button && (item.style & 0xF) == BS_DEFPUSHBUTTON) dialog->defaultId = item.id;
  }
  return dialog;
}
}  // namespace

void ClickButton(HWND button) {
  // The check changes before the parent is told, so its WM_COMMAND handler reads the new state.
  if ((button->style & 0xF) == BS_AUTOCHECKBOX) SendMessage(button, BM_SETCHECK, button->check ? 0 : 1, 0);
  SendMessage(button->parent, WM_COMMAND, button->id, MAKELPARAM(0, BN_CLICKED));
}

// True means the dialog used the key up; false leaves the message for the focused control.
bool HandleDialogKeys(HWND dialog, const MSG& m) {
  HWND focus = dialog->focus;
  if (m.message == WM_SYSCHAR) return FollowMnemonic(dialog, AnsiUpper(static_cast<char>(m.wParam)));
  if (m.message == WM_CHAR) {
    if (WantsCharacters(focus)) return false;
    char c = AnsiUpper(static_cast<char>(m.wParam));
    // A blank is left to the focused control. Other characters are used up even where no mnemonic
    // matches.
    if (c == ' ') return false;
    FollowMnemonic(dialog, c);
    return true;
  }
  if (m.message != WM_KEYDOWN) return false;
  switch (m.wParam) {
    case VK_TAB:
      if (HWND next = NextTabStop(dialog, focus, GetKeyState(VK_SHIFT) < 0)) FocusControl(next);
      return true;
    case VK_ESCAPE: SendCommand(dialog, IDCANCEL); return true;
    case VK_RETURN: PressEnter(dialog); return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      if (focus && (SendMessage(focus, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS)) return false;
      if (HWND next = focus ? NextInGroup(dialog, focus, m.wParam == VK_LEFT || m.wParam == VK_UP) : nullptr) FocusControl(next);
      return true;
    default: return false;
  }
}

LRESULT DefDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (dialog->dialogProc) {
    BOOL handled = dialog->dialogProc(dialog, message, wParam, lParam);
    // The answer to WM_INITDIALOG is returned even when it is FALSE, because RunDialog reads it to
    // decide whether to set the first focus.
    if (handled || message == WM_INITDIALOG) return handled;
  }
  switch (message) {
    // Closing becomes a Cancel command, so the procedure decides whether the dialog ends.
    case WM_CLOSE: PostMessage(dialog, WM_COMMAND, IDCANCEL, 0); return 0;
    case DM_SETDEFID: dialog->defaultId = static_cast<WORD>(wParam); return TRUE;
    case DM_GETDEFID: return MAKELPARAM(dialog->defaultId, 0x534B);
    case WM_GETDLGCODE: return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(dialog, &paint);
      RECT client;
      GetClientRect(dialog, &client);
      FillRect(dc, &client, GetSysColor(COLOR_BTNFACE));
      EndPaint(dialog, &paint);
      // The fill has painted over the children's area, so they must be drawn again.
      for (HWND child : dialog->children) InvalidateTree(child);
      return 0;
    }
    default: return DefWindowProc(dialog, message, wParam, lParam);
  }
}

// The dialog leaves the screen and its owner is enabled again however its loop ends: also where
// a Throw (the program's fatal error) passes through the dialog's procedure.
struct ModalScope {
  HWND dialog, ownerTop;
  // The earlier state is restored rather than plain true, so an owner that was already disabled
  // stays so.
  bool ownerWasEnabled;
  ~ModalScope() {
    PopModal(dialog);
    // The owner may have been destroyed while the dialog ran.
    if (ownerTop && IsWindow(ownerTop)) {
      ownerTop->enabled = ownerWasEnabled;
      InvalidateTree(ownerTop);
    }
    DestroyWindow(dialog);
  }
};

int RunDialog(HWND dialog, HWND owner) {
  HWND ownerTop = IsWindow(owner) ? TopLevelOf(owner) : nullptr;
  // Must come before the owner is disabled below, or the scope would record false and leave the
  // owner disabled for good.
  ModalScope scope{dialog, ownerTop, ownerTop && ownerTop->enabled};
  if (ownerTop) {
    ownerTop->lastPopup = dialog;
    ownerTop->enabled = false;
  }
  PushModal(dialog);
  bool setFocus = SendMessage(dialog, WM_INITDIALOG, 0, 0) != 0;
  // The procedure may call EndDialog during WM_INITDIALOG; the dialog is then neither shown nor
  // run, and its result is returned straight away.
  if (!dialog->ended) {
    LayOutForScreen(dialog);  // with the texts the dialog set
    // FALSE from WM_INITDIALOG keeps the focus already chosen, as BuildBox does with a message
    // box's default button.
    if (setFocus)
      if (HWND first = NextTabStop(dialog, nullptr, false)) FocusControl(first);
    dialog->visible = (dialog->style & WS_VISIBLE) != 0;
    dialog->shown = true;
    InvalidateTree(dialog);
    if (dialog->kind == WindowKind::Dialog) Display().Note("dialog " + dialog->text);
    RunModalLoop(dialog);
  }
  // Read while the window still exists, since `scope` destroys it on return.
  int result = dialog->result;
  if (dialog->kind == WindowKind::Dialog) Display().Note("end dialog " + dialog->text + " -> " + std::to_string(result));
  return result;
}

// Returns -1 when the memory cannot be locked, the template does not parse or a control cannot be
// made; otherwise the value given to EndDialog.
int DialogBoxIndirect(HINSTANCE, HGLOBAL templateHandle, HWND owner, DLGPROC dialogProc) {
  DialogTemplate parsed;
  const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(templateHandle));
  if (!bytes || !ParseDialogTemplate(bytes, GlobalSize(templateHandle), parsed)) return -1;
  HWND dialog = CreateFromTemplate(parsed, owner, dialogProc);
  return dialog ? RunDialog(dialog, owner) : -1;
}

BOOL UserCanAnswer() { return Display().AnswersLeft(); }

// Only marks the dialog. Its window lives on until RunDialog returns, so the procedure may go on
// using it after this call; a second call before then replaces the result.
void EndDialog(HWND dialog, int result) {
  if (!IsDialogWindow(dialog)) return;
  dialog->ended = true;
  dialog->result = result;
}
