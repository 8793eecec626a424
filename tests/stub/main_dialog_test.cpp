// The main dialog's initialisation: the run-after label, the prompt, the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/catalogue.h"
#include "core/stub_state.h"
#include "extract/entry_plan.h"
#include "extract/run_reports.h"
#include "extract/walker.h"
#include "platform/display/headless.h"
#include "support/headless_session.h"
#include "support/stub_in_process.h"
#include "ui/main_dialog.h"

namespace {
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

BOOL Observe(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  BOOL result = MainDialogProc(dialog, message, wParam, lParam);
  if (message == WM_INITDIALOG) {
    seen = {Text(dialog, RunAfterCheckBox), Text(dialog, LongCommandControl), Text(dialog, PromptControl),
            Text(dialog, FolderEdit), IsWindowVisible(GetDlgItem(dialog, RunAfterCheckBox)) != 0};
    EndDialog(dialog, 1);
  }
  return result;
}

Seen Initialise(const char* runCommand, const char* folder) {
  HeadlessSession session;
  PrepareStubInProcess();
  std::strcpy(RunCommand, runCommand);
  std::strcpy(TargetFolder, folder);
  std::strcpy(ExePath, "/opt/dl/setup-sfx");
  HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, 1024);
  std::memcpy(GlobalLock(block), CatalogueText(TextId::MainDialogTemplate), CatalogueMainTemplateSize());
  DialogBoxIndirect(nullptr, block, nullptr, Observe);
  GlobalFree(block);
  MainDialog = nullptr;
  return seen;
}

TEST(MainDialog, TheRunAfterLabelTakesCommandsOfUpToTenCharacters) {
  Seen ten = Initialise("setup.exe1", "C:\\Ziel");
  EXPECT_EQ(ten.label, "Nach dem Unzip-Vorgang &ausf\xFChren: setup.exe1");
  EXPECT_EQ(ten.longCommand, "");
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
    PrepareStubInProcess();
    std::strcpy(RunCommand, shown.c_str());
    std::strcpy(TargetFolder, "/ziel");
    std::strcpy(ExePath, "/opt/dl/setup-sfx");
    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, 1024);
    std::memcpy(GlobalLock(block), CatalogueText(TextId::MainDialogTemplate), CatalogueMainTemplateSize());
    drawn = {};
    DialogBoxIndirect(nullptr, block, nullptr, Measure);
    GlobalFree(block);
    MainDialog = nullptr;
    bool inLabel = length <= 10;
    EXPECT_EQ(drawn.label, static_cast<int>(Visible(label) - 1 + (inLabel ? Visible(shown) : 0)));  // "ü" one character
    EXPECT_EQ(drawn.longCommand, static_cast<int>(inLabel ? 0 : Visible(shown)));
    EXPECT_TRUE(drawn.inside);
  }
}

TEST(MainDialog, ThePromptNamesTheFileAndLongNamesAreCutToFit) {
  Seen s = Initialise("", "x");
  std::strcpy(CurrentEntry.EntryPathAnsi, "a/a-name-far-too-long-for-twenty.txt");
  EXPECT_EQ(s.prompt, "Klicken Sie auf \"Unzip\", um alle Dateien in setup-sfx in das angegebene Verzeichnis zu entpacken.");
  char small[20];
  FormatEntryStatus(small, sizeof small);
  EXPECT_EQ(std::strlen(small), 19u);
}
}  // namespace
