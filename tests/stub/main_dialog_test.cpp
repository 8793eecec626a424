// The main dialog's initialisation: the run-after label, the prompt, the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/catalogue.h"
#include "core/resources.h"
#include "core/stub_state.h"
#include "extract/entry_plan.h"
#include "extract/run_reports.h"
#include "extract/streams.h"
#include "extract/walker.h"
#include "platform/display/headless.h"
#include "platform/keyboard.h"
#include "platform/language.h"
#include "support/headless_session.h"
#include "support/stub_in_process.h"
#include "ui/main_dialog.h"
#include "ui/password_dialog.h"

namespace {
// The texts are copied out while the dialog exists, since its controls are gone once
// DialogBoxIndirect returns.
struct Seen {
  std::string label, longCommand, prompt, folder;
  bool checkBoxVisible;
};
Seen seen;

std::string Text(HWND dialog, int id) {
  char text[400];
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// Stands in front of the real dialog procedure. WM_INITDIALOG is passed on first, so the controls
// are read in the state the initialisation leaves them in, and ending the dialog right there means
// that no input is needed.
BOOL Observe(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  BOOL result = MainDialogProc(dialog, message, wParam, lParam);
  if (message == WM_INITDIALOG) {
    seen = {Text(dialog, RunAfterCheckBox), Text(dialog, LongCommandControl), Text(dialog, PromptControl),
            Text(dialog, FolderEdit), IsWindowVisible(GetDlgItem(dialog, RunAfterCheckBox)) != 0};
    EndDialog(dialog, 1);
  }
  return result;
}

// The main dialog of the catalogue, for this command and folder, run by `proc`.
void ShowMainDialog(const std::string& runCommand, const char* folder, DLGPROC proc) {
  PrepareStubInProcess();
  std::strcpy(RunCommand, runCommand.c_str());
  std::strcpy(TargetFolder, folder);
  std::strcpy(ExePath, "/opt/dl/setup-sfx");
  HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, 1024);
  std::memcpy(GlobalLock(block), CatalogueText(TextId::MainDialogTemplate), CatalogueMainTemplateSize());
  DialogBoxIndirect(nullptr, block, nullptr, proc);
  GlobalFree(block);
  MainDialog = nullptr;
}

Seen Initialise(const char* runCommand, const char* folder) {
  HeadlessSession session;
  ShowMainDialog(runCommand, folder, Observe);
  return seen;
}

TEST(MainDialog, TheRunAfterLabelTakesCommandsOfUpToTenCharacters) {
  Seen ten = Initialise("setup.exe1", "C:\\Ziel");
  EXPECT_EQ(ten.label, "Nach dem Unzip-Vorgang &ausf\xFChren: setup.exe1");
  EXPECT_EQ(ten.longCommand, "");
  // With eleven characters the label stays bare and the command moves to the control for long
  // ones.
  Seen eleven = Initialise("setup.exe12", "C:\\Ziel");
  EXPECT_EQ(eleven.label, "Nach dem Unzip-Vorgang &ausf\xFChren: ");
  EXPECT_EQ(eleven.longCommand, "setup.exe12");
  Seen none = Initialise("", "C:\\Ziel");
  EXPECT_FALSE(none.checkBoxVisible);
  EXPECT_EQ(none.folder, "C:\\Ziel");
}

// The characters the built-in font drew into a control, each found by its left stroke, a column
// of nine pixels of the text's colour (a check box's square lies in front of `from`).
int DrawnCharacters(HWND control, int from) {
  RECT client;
  GetClientRect(control, &client);
  auto stroke = [&](int x, int y) {
    for (int dy = 0; dy < 9; dy++)
      if (HeadlessPixel(control, x, y + dy) != RGB(0, 0, 0)) return false;
    return true;
  };
  int drawn = 0;
  for (int y = 0; y + 9 <= client.bottom; y++)
    for (int x = from; x < client.right; x++)
      drawn += stroke(x, y) && (y == 0 || HeadlessPixel(control, x, y - 1) != RGB(0, 0, 0));
  return drawn;
}

size_t Visible(const std::string& text) { return text.size() - std::count(text.begin(), text.end(), ' '); }

struct Drawn {
  int label, longCommand;
  bool inside;  // both controls within the dialog, the command's below the check box
};
Drawn drawn;

BOOL Measure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && wParam == IDCANCEL) {
    HWND box = GetDlgItem(dialog, RunAfterCheckBox), command = GetDlgItem(dialog, LongCommandControl);
    RECT whole, boxRect, commandRect;  // on the screen
    GetWindowRect(dialog, &whole);
    GetWindowRect(box, &boxRect);
    GetWindowRect(command, &commandRect);
    drawn = {DrawnCharacters(box, 16), DrawnCharacters(command, 0), boxRect.bottom <= commandRect.top && commandRect.bottom <= whole.bottom};
  }
  return MainDialogProc(dialog, message, wParam, lParam);
}

// Every character of the command after unpacking stands on the screen, whatever its length: in
// the check box's label up to ten characters, else in the line below it, each wrapping within
// the dialog, which grows to hold them (a label of 5 to 10 characters was cut short).
TEST(MainDialog, TheRunAfterCommandShowsWholeAtEveryLength) {
  const std::string command = "./setup.sh --prefix=/opt/stowly --yes -q", label = "Nach dem Unzip-Vorgang ausführen: ";
  for (size_t length = 1; length <= command.size(); length++) {
    std::string shown = command.substr(0, length);
    SCOPED_TRACE(shown);
    HeadlessSession session("wait 3\n");
    drawn = {};
    ShowMainDialog(shown, "/ziel", Measure);
    bool inLabel = length <= 10;
    EXPECT_EQ(drawn.label, static_cast<int>(Visible(label) - 1 + (inLabel ? Visible(shown) : 0)));  // "ü" one character
    EXPECT_EQ(drawn.longCommand, static_cast<int>(inLabel ? 0 : Visible(shown)));
    EXPECT_TRUE(drawn.inside);
  }
}

// The characters drawn between `left` and `right` pixels from a control's edges, found as
// DrawnCharacters finds them: inside a push button's frame, behind a check box's square.
int DrawnBetween(HWND control, int left, int right) {
  RECT client;
  GetClientRect(control, &client);
  auto black = [&](int x, int y) { return HeadlessPixel(control, x, y) == RGB(0, 0, 0); };
  int drawn = 0;
  for (int y = 1; y + 9 <= client.bottom; y++)
    for (int x = left; x < client.right - right; x++) {
      bool stroke = !black(x, y - 1);
      for (int dy = 0; dy < 9 && stroke; dy++) stroke = black(x, y + dy);
      drawn += stroke;
    }
  return drawn;
}

// The characters a control's text shows: blanks and line breaks draw nothing, "&" marks the
// next letter.
int Shown(const std::string& ansi) {
  int shown = 0;
  for (const std::string& c : AnsiCharacters(ansi)) shown += c != " " && c != "\n" && c != "&";
  return shown;
}

struct LabelCheck {
  int id, left, right;  // the part of the control the text stands in
};
std::vector<std::string> cutLabels;

void CheckLabels(HWND dialog, const std::vector<LabelCheck>& checks) {
  for (const LabelCheck& c : checks) {
    HWND control = GetDlgItem(dialog, c.id);
    char text[400];
    GetWindowText(control, text, sizeof text);
    if (DrawnBetween(control, c.left, c.right) != Shown(text)) cutLabels.push_back(std::to_string(c.id) + ": " + text);
  }
}

BOOL CheckMainDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && wParam == IDCANCEL)
    CheckLabels(dialog, {{PromptControl, 0, 0}, {FolderLabel, 0, 0}, {OverwriteCheckBox, 16, 0}, {RunAfterCheckBox, 16, 0},
                         {IDOK, 3, 3}, {113, 3, 3}, {IDCANCEL, 3, 3}, {HelpButton, 3, 3}, {InfoButton, 3, 3}});
  return MainDialogProc(dialog, message, wParam, lParam);
}

BOOL CheckPasswordDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && wParam == IDCANCEL) CheckLabels(dialog, {{401, 0, 0}, {IDOK, 3, 3}, {IDCANCEL, 3, 3}});
  return PasswordDialogProc(dialog, message, wParam, lParam);
}

// Every text of both dialogs, and the run-after label with a command, stands whole on the
// headless surfaces in every language: no translation is cut at its control's edge.
TEST(MainDialog, EveryLabelStandsWholeInEveryLanguage) {
  for (size_t language = 0; language < InterfaceLanguageCount; language++) {
    SCOPED_TRACE(InterfaceLanguageCodes[language]);
    UseLanguageInProcess(language);
    cutLabels.clear();
    {
      HeadlessSession session("wait 3\n");
      ShowMainDialog("setup.sh", "/ziel", CheckMainDialog);
    }
    {
      HeadlessSession session("wait 3\n");
      const CatalogueResource& r = LanguageResources();
      HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, 600);
      InflateMemory(r.passwordTemplateBlob, r.passwordTemplateBlobSize, static_cast<uint8_t*>(GlobalLock(block)), 600);
      DialogBoxIndirect(nullptr, block, nullptr, CheckPasswordDialog);
      GlobalFree(block);
    }
    EXPECT_EQ(cutLabels, std::vector<std::string>{});
  }
  UseLanguageInProcess(0);
}

TEST(MainDialog, ThePromptNamesTheFileAndLongNamesAreCutToFit) {
  Seen s = Initialise("", "x");
  std::strcpy(CurrentEntry.EntryPathAnsi, "a/a-name-far-too-long-for-twenty.txt");
  EXPECT_EQ(s.prompt, "Klicken Sie auf \"Unzip\", um alle Dateien in setup-sfx in das angegebene Verzeichnis zu entpacken.");
  char small[20];
  FormatEntryStatus(small, sizeof small);
  // The file name alone has 34 characters, so the text fills the 20 bytes completely: 19
  // characters and the terminator.
  EXPECT_EQ(std::strlen(small), 19u);
}
}  // namespace
