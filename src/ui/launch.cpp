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
  ExitStatus.refusalReported = true;  // an error box the program survives: exit code 2
  return false;
}

bool RunAfterUnpacking() {
  if (!TargetFolder[0] || EnterFolder(TargetFolder) != 0) {
    MessageBox(MainDialog, CatalogueText(TextId::FolderChange), MessageBoxCaption, MB_OK);
    ExitStatus.refusalReported = true;  // the command after unpacking could not start: exit code 2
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
  // The path is one argument, also when it holds a blank. The composed command must fit its
  // buffer; a longer one is not started.
  bool quoted = std::strchr(shortPath, ' ') != nullptr;
  size_t length = static_cast<size_t>(end - command) + 1 + std::strlen(shortPath) + (quoted ? 2 : 0);
  if (length >= AssociationSize - 1) return ShowNotFound();
  *end = ' ';
  wsprintfBounded(end + 1, AssociationSize - (end + 1 - command), quoted ? "\"%s\"" : "%s", shortPath);
  return LaunchProgram(command);
}
