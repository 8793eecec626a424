// The dialog manager: templates, units, the keyboard rules, default buttons.
#include <gtest/gtest.h>

#include "platform/display/headless.h"
#include "platform/user.h"
#include "platform/user/dialog_template.h"
#include "platform/user/window_manager.h"
#include "support/headless_session.h"

namespace {
constexpr DWORD Dialog = 0x90C800C4;
constexpr DWORD Child = WS_CHILD | WS_VISIBLE;
enum : WORD { Label = 10, Field = 11, Option = 12, Help = 13 };

TemplateBuilder FormTemplate() {
  TemplateBuilder t(Dialog, 43, 29, 200, 100, "Form");
  t.Item(6, 6, 60, 8, Label, Child | WS_GROUP, 0x82, "&Name:")
      .Item(6, 18, 100, 12, Field, Child | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0x81, "start")
      .Item(6, 34, 100, 10, Option, Child | WS_TABSTOP | BS_AUTOCHECKBOX, 0x80, "&Option")
      .Item(140, 6, 50, 14, IDOK, Child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0x80, "OK")
      .Item(140, 24, 50, 14, IDCANCEL, Child | WS_TABSTOP, 0x80, "Cancel")
      .Item(140, 42, 50, 14, Help, Child | WS_TABSTOP, 0x80, "&Help");
  return t;
}

// What a form dialog saw: the commands it got and where the focus was when it ended.
struct FormRecord {
  std::vector<int> commands;
  int focusAtEnd = 0;
  UINT optionAtEnd = 0;
  std::string fieldAtEnd;
  bool switchDefaultToCancel = false;
  std::vector<int> thickFramed;  // the push buttons drawn with the default button's frame
};
FormRecord* form;

BOOL FormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    if (form->switchDefaultToCancel) {
      SendMessage(dialog, DM_SETDEFID, IDCANCEL, 0);
      SendDlgItemMessage(dialog, IDOK, BM_SETSTYLE, BS_PUSHBUTTON, 1);
      SendDlgItemMessage(dialog, IDCANCEL, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
    }
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  form->commands.push_back(wParam);
  form->focusAtEnd = GetDlgCtrlID(GetFocus());
  form->optionAtEnd = IsDlgButtonChecked(dialog, Option);
  char text[64];
  GetDlgItemText(dialog, Field, text, sizeof text);
  form->fieldAtEnd = text;
  form->thickFramed.clear();
  for (int id : {int{IDOK}, int{IDCANCEL}, int{Help}})  // the second ring of the frame is black only when thick
    if (HeadlessPixel(GetDlgItem(dialog, id), 1, 1) == RGB(0, 0, 0)) form->thickFramed.push_back(id);
  if (wParam == IDOK || wParam == IDCANCEL || wParam == Help) EndDialog(dialog, static_cast<int>(wParam));
  return TRUE;
}

FormRecord RunForm(const std::string& script, bool switchDefault = false) {
  HeadlessSession session(script);
  FormRecord record;
  record.switchDefaultToCancel = switchDefault;
  form = &record;
  HGLOBAL t = FormTemplate().Global();
  DialogBoxIndirect(nullptr, t, nullptr, FormProc);
  GlobalFree(t);
  return record;
}

TEST(DialogTemplates, ParsesHeaderFontAndItems) {
  std::vector<BYTE> bytes = FormTemplate().Bytes();
  DialogTemplate t;
  ASSERT_TRUE(ParseDialogTemplate(bytes.data(), bytes.size(), t));
  EXPECT_EQ(t.style, Dialog);
  EXPECT_EQ(t.caption, "Form");
  EXPECT_EQ(t.pointSize, 8);
  EXPECT_EQ(t.fontFace, "MS Sans Serif");
  ASSERT_EQ(t.items.size(), 6u);
  EXPECT_EQ(t.items[1].className, "EDIT");
  EXPECT_EQ(t.items[1].text, "start");
  EXPECT_EQ(t.items[5].id, Help);
  for (size_t cut = 0; cut < bytes.size(); cut++) EXPECT_FALSE(ParseDialogTemplate(bytes.data(), cut, t)) << cut;
}

TEST(DialogTemplates, DialogUnitsBecomePixelsWithRoundingHalfAwayFromZero) {
  HeadlessSession session;
  struct Seen {
    RECT dialog, label;
  } seen{};
  static Seen* out;
  out = &seen;
  HGLOBAL t = FormTemplate().Global();
  DialogBoxIndirect(nullptr, t, nullptr, [](HWND d, UINT m, WPARAM, LPARAM) -> BOOL {
    if (m != WM_INITDIALOG) return FALSE;
    GetWindowRect(d, &out->dialog);
    GetClientRect(GetDlgItem(d, Label), &out->label);
    EndDialog(d, 0);
    return TRUE;
  });
  GlobalFree(t);
  // The headless font is 6 x 13: x = x * 6 / 4, y = y * 13 / 8.
  EXPECT_EQ(seen.dialog.left, 65);   // 64.5
  EXPECT_EQ(seen.dialog.top, 47);    // 47.125
  EXPECT_EQ(seen.dialog.right - seen.dialog.left, 300);
  EXPECT_EQ(seen.dialog.bottom - seen.dialog.top, 163);  // 162.5
  EXPECT_EQ(seen.label.right, 90);
  EXPECT_EQ(seen.label.bottom, 13);
}

TEST(DialogKeys, TableOfKeysAndTheirEffect) {
  struct Case {
    const char* script;
    int command;  // the command that ended the dialog
    int focus;    // the control with the focus then
  } cases[] = {
      {"key Enter\n", IDOK, Field},                           // the default button, from the edit
      {"key Escape\n", IDCANCEL, Field},
      {"key Tab\nkey Tab\nkey Tab\nkey Enter\n", IDCANCEL, IDCANCEL},  // a focused push button answers Enter
      {"shift down\nkey Tab\nkey Enter\n", Help, Help},        // Shift+Tab wraps to the last control
      {"key Alt+H\n", Help, Help},
      {"key Tab\nkey h\n", Help, Help},                       // a letter the check box does not take
      {"key Tab\nkey Alt+N\nkey Enter\n", IDOK, Field},        // the static's mnemonic focuses the edit
  };
  for (const Case& c : cases) {
    FormRecord r = RunForm(c.script);
    ASSERT_FALSE(r.commands.empty()) << c.script;
    EXPECT_EQ(r.commands.back(), c.command) << c.script;
    EXPECT_EQ(r.focusAtEnd, c.focus) << c.script;
  }
}

TEST(DialogKeys, SpaceAndMnemonicToggleTheCheckBoxAndTypingEditsTheField) {
  FormRecord r = RunForm("key Tab\nkey Space\nkey Alt+O\nkey Alt+O\nkey Alt+N\nkey x\nkey Enter\n");
  EXPECT_EQ(r.optionAtEnd, 1u);
  EXPECT_EQ(r.fieldAtEnd, "x") << ::testing::PrintToString(r.commands);  // the mnemonic selected the whole text
}

// The thick frame is on the push button with the focus, else on the default one.
TEST(DialogKeys, TheDefaultFrameFollowsTheFocus) {
  struct Case {
    const char* script;
    std::vector<int> thick;
  } cases[] = {
      {"wait 10\nkey Escape\n", {IDOK}},                                          // focus in the edit
      {"key Tab\nkey Tab\nkey Tab\nwait 10\nkey Escape\n", {IDCANCEL}},              // on Cancel
      {"key Tab\nkey Tab\nkey Tab\nkey Tab\nwait 10\nkey Escape\n", {Help}},         // on Help
      {"key Tab\nkey Tab\nkey Tab\nkey Tab\nkey Tab\nwait 10\nkey Escape\n", {IDOK}},  // back in the edit
  };
  for (const Case& c : cases) EXPECT_EQ(RunForm(c.script).thickFramed, c.thick) << c.script;
}

TEST(DialogKeys, DefaultButtonMovesWithSetDefIdAndEndOfScriptIsEscape) {
  EXPECT_EQ(RunForm("key Enter\n", true).commands.back(), IDCANCEL);
  EXPECT_EQ(RunForm("").commands.back(), IDCANCEL);
}

TEST(DialogKeys, ClicksAndTypingFromTheScript) {
  FormRecord r = RunForm("type 11 Hallo Welt\nclick 12\nclick 13\n");
  EXPECT_EQ(r.fieldAtEnd, "Hallo Welt");
  EXPECT_EQ(r.optionAtEnd, 1u);
  EXPECT_EQ(r.commands.back(), Help);
}

// The selection after presses of the first button (and Ctrl+A's character) in a field of
// "/home/nutzer/ziel ordner", as the displays deliver them: each press at the character with
// that index, with the message ButtonDownMessage chooses.
struct Press {
  int character;  // -1: Ctrl+A
};
std::pair<int, int> SelectionAfter(const std::vector<Press>& presses) {
  HeadlessSession session;
  static const std::vector<Press>* acts;
  static std::pair<int, int> selection;
  acts = &presses;
  HGLOBAL t = FormTemplate().Global();
  DialogBoxIndirect(nullptr, t, nullptr, [](HWND d, UINT m, WPARAM, LPARAM) -> BOOL {
    if (m != WM_INITDIALOG) return FALSE;
    HWND field = GetDlgItem(d, Field);
    SetWindowText(field, "/home/nutzer/ziel ordner");
    for (const Press& p : *acts) {
      if (p.character < 0) {
        SendMessage(field, WM_CHAR, 0x01, 0);
        continue;
      }
      LPARAM point = MAKELPARAM(static_cast<WORD>(2 + 6 * p.character + 2), 5);  // the margin, then 6 pixels a character
      SendMessage(field, ButtonDownMessage(field, point), 0, point);
      SendMessage(field, WM_LBUTTONUP, 0, point);
    }
    LRESULT sel = SendMessage(field, EM_GETSEL, 0, 0);
    selection = {LOWORD(sel), HIWORD(sel)};
    EndDialog(d, 0);
    return TRUE;
  });
  GlobalFree(t);
  return selection;
}

TEST(EditField, CtrlADoubleAndTripleClicksSelect) {
  struct Case {
    std::vector<Press> presses;
    std::pair<int, int> selection;
  } cases[] = {
      {{{-1}}, {0, 24}},                // Ctrl+A: all
      {{{8}}, {8, 8}},                  // a press: the caret
      {{{8}, {8}}, {6, 12}},            // a double click: the word, between separators
      {{{19}, {19}}, {18, 24}},         // the last word, after the blank
      {{{12}, {12}}, {12, 13}},         // on a separator: the separator
      {{{8}, {8}, {8}}, {0, 24}},       // a third press: all
      {{{8}, {9}}, {9, 9}},             // two presses a character apart: no double click
  };
  for (const Case& c : cases) EXPECT_EQ(SelectionAfter(c.presses), c.selection) << c.presses.size() << " " << c.presses[0].character;
}

// A double click is the edit's only; a button pressed twice is clicked twice.
TEST(EditField, OnlyClassesThatAskGetDoubleClicks) {
  HeadlessSession session;
  HGLOBAL t = FormTemplate().Global();
  static std::vector<UINT> seen;
  DialogBoxIndirect(nullptr, t, nullptr, [](HWND d, UINT m, WPARAM, LPARAM) -> BOOL {
    if (m != WM_INITDIALOG) return FALSE;
    for (int id : {int{Field}, int{Option}})
      for (int i = 0; i < 2; i++) seen.push_back(ButtonDownMessage(GetDlgItem(d, id), MAKELPARAM(3, 3)));
    EndDialog(d, 0);
    return TRUE;
  });
  GlobalFree(t);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
}

TEST(Dialogs, EndDialogDuringInitialisationNeverShowsIt) {
  HeadlessSession session;
  HGLOBAL t = FormTemplate().Global();
  int result = DialogBoxIndirect(nullptr, t, nullptr, [](HWND d, UINT m, WPARAM, LPARAM) -> BOOL {
    if (m == WM_INITDIALOG) EndDialog(d, 7);
    return FALSE;
  });
  GlobalFree(t);
  EXPECT_EQ(result, 7);
  EXPECT_TRUE(session.Lines("dialog ").empty());
  EXPECT_EQ(session.Lines("end dialog"), std::vector<std::string>{"end dialog Form -> 7"});
}

TEST(Dialogs, UnknownControlClassFailsTheDialog) {
  HeadlessSession session;
  TemplateBuilder t(Dialog, 0, 0, 100, 50, "Bad");
  t.Item(0, 0, 10, 10, 5, Child, "NoSuchClass", "");
  HGLOBAL g = t.Global();
  EXPECT_EQ(DialogBoxIndirect(nullptr, g, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return FALSE; }), -1);
  GlobalFree(g);
}
}  // namespace
