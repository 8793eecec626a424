// The program-wide state that start-up makes and every part reads.
#pragma once
#include "format/sfx_layout.h"
#include "platform/user.h"

constexpr unsigned ExePathSize = 261;
constexpr unsigned MessageBufferSize = 500;
constexpr unsigned TargetFolderSize = LongestFolder + 1;
constexpr unsigned RunCommandSize = LongestRunCommand + 1;
constexpr unsigned StartupMessageSize = LongestStartupMessage + 1;
constexpr unsigned DialogCaptionSize = LongestCaption + 1;

extern HINSTANCE Instance;
extern HCURSOR WaitCursor;
extern HCURSOR ArrowCursor;
extern char ExePath[ExePathSize];      // ANSI, long form
extern char* MessageBuffer;            // MessageBufferSize bytes
extern char* DialogCaption;            // DialogCaptionSize bytes
extern char TargetFolder[TargetFolderSize];
extern char RunCommand[RunCommandSize];
extern char* StartupMessage;           // absent unless the header block has one
extern WORD OverwriteWithoutPrompt;
extern bool KeepExistingFiles;  // an unattended run answers No to every overwrite question
extern WORD AutoMode;
extern bool RunningOnWindows95;
extern HWND MainDialog;

// What the switches for scripts (read before the command line's own switches) ask for.
enum class OverwriteSwitch { AsTheFileSays, Always, Never };
struct ShellSwitchesRecord {
  bool list;       // the entries' names, sizes and dates; nothing written
  bool test;       // every entry decoded and checked; nothing written
  bool info;       // what the file would do, and what it holds; nothing written
  bool noExec;     // no command after unpacking
  bool quiet;      // nothing on standard output or error after a run that succeeded
  bool noX11;      // the dialog in the terminal, whatever DISPLAY says
  OverwriteSwitch overwrite;
  unsigned commandArguments;      // words after "--", which the command after unpacking gets
  bool targetGiven;
  char target[TargetFolderSize];  // OEM; unattended into this folder
  bool errorsOnStandardError;     // nobody sees a box: every error box is also a line there
  bool lastErrorForTheShell;      // the boxes vanish with the terminal's screen: the last one is told on the shell
};
extern ShellSwitchesRecord ShellSwitches;

int StubMain(HINSTANCE instance, const char* commandLine);
