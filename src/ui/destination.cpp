#include "ui/destination.h"

#include <cstring>
#include <string>

#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/stub_state.h"
#include "extract/paths.h"
#include "fileio/files.h"
#include "platform/keyboard.h"
#include "platform/language.h"

namespace {
bool noFolderKnown;

// The value of a variable of the DOS environment, its name compared byte for byte; "" if none.
const char* EnvironmentValue(const char* prefix) {
  size_t length = std::strlen(prefix);
  for (const char* entry = GetDOSEnvironment(); *entry; entry += std::strlen(entry) + 1)
    if (std::strncmp(entry, prefix, length) == 0) return entry + length;
  return "";
}

void TakeOwnFolder() {
  GetModuleFileName(Instance, TargetFolder, TargetFolderSize - 1);
  char* cut = LastSeparator(TargetFolder);
  if (cut) *cut = 0;
  else TargetFolder[0] = 0;
  ToLongPath(TargetFolder, TargetFolder);
}

// TEMP, then the Linux name TMPDIR; then the Windows folder's TEMP, where there is a Windows
// folder: without one the folder stays empty rather than "/TEMP" at the top of the system.
void TakeTemporaryFolder() {
  for (const char* variable : {CatalogueText(TextId::TempVariable), "TMPDIR="}) {
    wsprintfBounded(TargetFolder, TargetFolderSize, "%s", EnvironmentValue(variable));
    if (TargetFolder[0]) return;
  }
  UINT folder = GetWindowsDirectory(TargetFolder, 251);
  noFolderKnown = folder == 0;
  if (noFolderKnown) return;
  wsprintfBounded(TargetFolder + folder, TargetFolderSize - folder, "%s", CatalogueText(TextId::TempSuffix));
  // The system writes "/" between the parts of a path.
  for (char* c = TargetFolder + folder; *c; c++)
    if (*c == '\\') *c = '/';
}
}  // namespace

// The folder of a stub that lies in "/" is cut to nothing, and is then taken as no folder.
void ChooseFolder() {
  if (TargetFolder[0] && lstrcmpi(TargetFolder, ".") == 0) TakeOwnFolder();
  if (!TargetFolder[0]) return TakeTemporaryFolder();
  OemToAnsi(TargetFolder, TargetFolder);
}

void ShowNoFolder() {
  if (!noFolderKnown) {
    MessageBox(MainDialog, CatalogueText(TextId::NoFolderGiven), MessageBoxCaption, MB_ICONSTOP);
    return;
  }
  ReportPromptError(InterfaceTextOf(InterfaceText::NoFolderKnown), MB_ICONSTOP);
}

bool ExpandHomeFolder() {
  if (TargetFolder[0] != '~' || (TargetFolder[1] && !IsSeparator(TargetFolder[1]))) return true;
  const char* home = EnvironmentValue(HomeVariable());
  std::string expanded = std::string(home) + (TargetFolder + 1);
  if (home[0] && expanded.size() < TargetFolderSize) {
    std::strcpy(TargetFolder, expanded.c_str());
    return true;
  }
  char text[MessageBufferSize], ansi[TargetFolderSize];
  OemToAnsi(TargetFolder, ansi);
  wsprintfBounded(text, sizeof text, InterfaceTextOf(InterfaceText::NoHome), ansi);
  ReportPromptError(text, MB_ICONSTOP);
  return false;
}
