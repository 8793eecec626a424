/*
 * Storage for the program-wide state: without initialisers it all starts zeroed, so
 * ShellSwitches.overwrite begins as AsTheFileSays.
 */
#include "core/stub_state.h"

HINSTANCE Instance;
HCURSOR WaitCursor;
HCURSOR ArrowCursor;
char ExePath[ExePathSize];
char* MessageBuffer;
char* DialogCaption;
char TargetFolder[TargetFolderSize];
char RunCommand[RunCommandSize];
char* StartupMessage;
WORD OverwriteWithoutPrompt;
bool KeepExistingFiles;
WORD AutoMode;
bool RunningOnWindows95;
HWND MainDialog;
ShellSwitchesRecord ShellSwitches;
