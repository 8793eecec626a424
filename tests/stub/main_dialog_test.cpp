// The main dialog's initialisation: the run-after label, the prompt, the folder.
#include <gtest/gtest.h>

#include <cstring>

#include "core/catalogue.h"
#include "core/stub_state.h"
#include "extract/entry_plan.h"
#include "extract/run_reports.h"
#include "extract/walker.h"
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

TEST(MainDialog, ThePromptNamesTheFileAndLongNamesAreCutToFit) {
  Seen s = Initialise("", "x");
  std::strcpy(CurrentEntry.EntryPathAnsi, "a/a-name-far-too-long-for-twenty.txt");
  EXPECT_EQ(s.prompt, "Klicken Sie auf \"Unzip\", um alle Dateien in setup-sfx in das angegebene Verzeichnis zu entpacken.");
  char small[20];
  FormatEntryStatus(small, sizeof small);
  EXPECT_EQ(std::strlen(small), 19u);
}
}  // namespace
