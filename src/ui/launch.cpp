#include "ui/launch.h"

#include <cstring>
#include <string>

#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/stub_state.h"
#include "extract/paths.h"
#include "fileio/files.h"
#include "platform/text.h"
#include "platform/user.h"
#include "ui/main_dialog.h"

namespace {
constexpr size_t AssociationSize = 262, LaunchTextSize = 300;

bool ShowNotFound() {
  MessageBox(MainDialog, CatalogueText(TextId::NotFound), MessageBoxCaption, MB_OK);
  return false;
}

// A command that cannot start is an error box the program survives: exit code 2, unless (for
// the archiver, started from the idle dialog) a run completes afterwards.
bool ReportLaunch(UINT result, const char* commandLine, bool afterRun) {
  if (result >= 32) return true;
  char text[LaunchTextSize];
  FormatLaunchFailure(text, sizeof text, result, commandLine);
  if (afterRun) ReportRefusal(text, MB_OK);
  else ReportPromptError(text, MB_OK);
  return false;
}
}  // namespace

void FormatLaunchFailure(char* text, size_t size, UINT result, const char* commandLine) {
  wsprintfBounded(text, size, CatalogueText(TextId::LaunchFailed), static_cast<int>(result), commandLine);
}

bool LaunchProgram(const char* commandLine) { return ReportLaunch(WinExec(commandLine, SW_SHOWNORMAL), commandLine, false); }

bool RunAfterUnpacking() {
  if (!TargetFolder[0] || EnterFolder(TargetFolder) != 0) {
    ReportRefusal(CatalogueText(TextId::FolderChange), MB_OK);  // the command after unpacking cannot start
    return false;
  }
  // The command is to own the terminal: it starts once the display is gone, and is waited for.
  if (RunCommand[0]) ReportLaunch(WinExecHeld(RunCommand), RunCommand, true);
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
  // The path is one argument, whatever it holds. The composed command must fit its buffer; a
  // longer one is not started.
  std::string argument = QuotedWord(shortPath);
  if (static_cast<size_t>(end - command) + 1 + argument.size() >= AssociationSize - 1) return ShowNotFound();
  *end = ' ';
  std::strcpy(end + 1, argument.c_str());
  return LaunchProgram(command);
}
