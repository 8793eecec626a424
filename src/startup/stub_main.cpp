#include <cstring>
#include <string>

#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/parameters.h"
#include "core/stub_state.h"
#include "extract/entry_plan.h"
#include "extract/inspect.h"
#include "fileio/files.h"
#include "platform/keyboard.h"
#include "startup/archive.h"
#include "startup/command_line.h"
#include "startup/info.h"
#include "ui/controls3d.h"
#include "ui/main_dialog.h"
#include "ui/meter.h"

namespace {
char* LockedBlock(DWORD size) {
  HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, size);
  return block ? static_cast<char*>(GlobalLock(block)) : nullptr;
}

// GlobalHandle finds the handle again from the pointer, so callers keep only the pointer. It is
// set to null, and a second call then does nothing.
void FreeLockedBlock(char*& block) {
  if (!block) return;
  HGLOBAL handle = GlobalHandle(block);
  GlobalUnlock(handle);
  GlobalFree(handle);
  block = nullptr;
}

void ApplyCommandLine(char* commandLine) {
  if (FlagSet(AutoDefault)) {
    AutoMode = 1;
    ParseCommandLine(commandLine);
    if (AutoMode && OverwriteWithoutPrompt) TargetFolder[0] = 0;
  } else {
    ParseCommandLine(commandLine);
  }
  // A script's --target is where it wants the files, whatever the file's own options say.
  if (ShellSwitches.targetGiven) {
    AutoMode = 1;
    std::strcpy(TargetFolder, ShellSwitches.target);
  }
  if (ShellSwitches.noExec) RunCommand[0] = 0;
  // The receiver's answer to every overwrite question; the folder above follows the file's flags.
  if (ShellSwitches.overwrite != OverwriteSwitch::AsTheFileSays)
    OverwriteWithoutPrompt = ShellSwitches.overwrite == OverwriteSwitch::Always;
  KeepExistingFiles = AutoMode && ShellSwitches.overwrite == OverwriteSwitch::Never;
}

bool UserDeclinesShortNames() {
  if (LongNamesSupported() || !FlagSet(WarnNoLongNames)) return false;
  return MessageBox(nullptr, CatalogueText(TextId::LongNamesWarning), MessageBoxCaption, MB_YESNO | MB_ICONQUESTION) != IDYES;
}

void RunMainDialog() {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1024);
  void* locked = block ? GlobalLock(block) : nullptr;
  if (!locked) return;
  std::memcpy(locked, CatalogueText(TextId::MainDialogTemplate), CatalogueMainTemplateSize());
  // A fatal error of the idle dialog (the password that nobody can give) ends the program at the
  // start-up abort point; the block goes first.
  int aborted = Catch([&] { DialogBoxIndirect(Instance, block, nullptr, MainDialogProc); });
  MainDialog = nullptr;  // gone with the dialog: later boxes have no owner
  GlobalUnlock(block);
  GlobalFree(block);
  if (aborted) Throw(aborted);
}

// Steps from opening the archive to the end of the dialog; false: end at once.
bool PrepareAndRunDialog(char* commandLine, WORD version) {
  OpenArchive();
  if (ShellSwitches.list || ShellSwitches.test) {
    ExitStatus.runCompleted = InspectArchive(ShellSwitches.list ? InspectPurpose::List : InspectPurpose::Test);
    return true;
  }
  RunningOnWindows95 = version == 0x5F03;
  Setup3dControls(FlagSet(Use3dControls), Instance);
  OverwriteWithoutPrompt = FlagSet(OverwriteDefault);
  CurrentEntry.encrypted = FlagSet(PasswordRequired);
  RegisterMeterClass(Instance);
  if (ShellSwitches.info) {
    ApplyCommandLine(commandLine);
    ExitStatus.runCompleted = PrintArchiveInfo();
    return true;
  }
  if (StartupMessage) {
    MessageBox(nullptr, StartupMessage, MessageBoxCaption, MB_OK);
    LocalFree(StartupMessage);
    StartupMessage = nullptr;
  }
  ApplyCommandLine(commandLine);
  if (UserDeclinesShortNames()) {
    ExitStatus.cancelled = true;
    return false;
  }
  RunMainDialog();
  return true;
}
}  // namespace

int StubMain(HINSTANCE instance, const char* commandLine) {
  WaitCursor = LoadCursor(nullptr, IDC_WAIT);
  ArrowCursor = LoadCursor(nullptr, IDC_ARROW);
  Instance = instance;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  WORD version = LOWORD(GetVersion());
  DialogCaption = LockedBlock(DialogCaptionSize);
  MessageBuffer = LockedBlock(MessageBufferSize);
  if (!DialogCaption || !MessageBuffer) {
    MessageBox(nullptr, OutOfMemoryText(), MessageBoxCaption, MB_ICONSTOP | MB_OK);
    return 2;
  }
  GetModuleFileName(instance, ExePath, ExePathSize);
  ToLongPath(ExePath, ExePath);
  OemToAnsi(ExePath, ExePath);

  std::string line = commandLine;
  bool completed = false;
  if (Catch([&] { completed = PrepareAndRunDialog(line.data(), version); }) != 0 || !completed)
    return ExitCodeOfProgram();

  Setup3dControls(false, Instance);
  CloseArchive();
  FreeLockedBlock(DialogCaption);
  FreeLockedBlock(MessageBuffer);
  return ExitCodeOfProgram();
}
