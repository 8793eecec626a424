#include "ui/launch.h"

#include <cstring>

#include "extract/paths.h"
#include "fileio/files.h"
#include "platform/user.h"
#include "startup/catalogue.h"
#include "startup/fatal.h"
#include "startup/stub_state.h"
#include "ui/main_dialog.h"

namespace {
constexpr size_t AssociationSize = 262;

bool ShowNotFound() {
  MessageBox(MainDialog, CatalogueText(TextId::NotFound), MessageBoxCaption, MB_OK);
  return false;
}
}  // namespace

bool LaunchProgram(const char* commandLine) {
  UINT result = WinExec(commandLine, SW_SHOWNORMAL);
  if (result >= 32) return true;
  char text[300];
  wsprintfBounded(text, sizeof text, CatalogueText(TextId::LaunchFailed), static_cast<int>(result), commandLine);
  MessageBox(MainDialog, text, MessageBoxCaption, MB_OK);
  return false;
}

bool RunAfterUnpacking() {
  if (!TargetFolder[0] || EnterFolder(TargetFolder) != 0) {
    MessageBox(MainDialog, CatalogueText(TextId::FolderChange), MessageBoxCaption, MB_OK);
    return false;
  }
  if (RunCommand[0]) LaunchProgram(RunCommand);
  return true;
}

bool StartArchiver() {
  if (GetKeyState(VK_SHIFT) < 0) return ShowNotFound();
  char command[AssociationSize];
  if (GetProfileString(CatalogueText(TextId::Extensions), "zip", "", command, AssociationSize) == 0) return ShowNotFound();
  char* end = std::strchr(command, ' ');
  if (!end) end = command + std::strlen(command);
  *end = 0;
  if (lstrcmpi(FileNamePart(command), CatalogueText(TextId::ProductName)) == 0) return ShowNotFound();
  char shortPath[ExePathSize];
  ToShortPath(shortPath, ExePath);
  // The composed command must fit its buffer; a longer one is not started.
  if (static_cast<size_t>(end - command) + 1 + std::strlen(shortPath) >= AssociationSize - 1) return ShowNotFound();
  *end = ' ';
  std::strcpy(end + 1, shortPath);
  return LaunchProgram(command);
}
