// The main dialog: the program's main loop, its status line and the Help box.
#pragma once
#include <cstddef>

#include "extract/run_hooks.h"
#include "platform/user.h"

enum : int { PromptControl = 101, OverwriteCheckBox = 102, LongCommandControl = 103, HelpButton = 104,
             FolderLabel = 105, FolderEdit = 106, StatusLine = 109, RunAfterCheckBox = 111, InfoButton = 112,
             ArchiverButton = 113 };
enum : UINT { MeterTimer = 69 };

BOOL MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void FormatEntryStatus(char* buffer, size_t size);
// Catalogue text 15 with the files of the run: the status line and the box after it.
void FormatSuccess(char* buffer, size_t size);
void ShowHelp();
void CentreDialog(HWND dialog);
