// The program-wide state that start-up makes and every part reads.
#pragma once
#include "platform/user.h"

constexpr unsigned ExePathSize = 261;
constexpr unsigned MessageBufferSize = 500;
constexpr unsigned TargetFolderSize = 261;
constexpr unsigned RunCommandSize = 100;
constexpr unsigned StartupMessageSize = 514;
constexpr unsigned DialogCaptionSize = 65;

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
extern WORD AutoMode;
extern bool RunningOnWindows95;
extern HWND MainDialog;

int StubMain(HINSTANCE instance, const char* commandLine);
