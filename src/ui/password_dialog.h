// The password for encrypted archives, asked for before a run.
#pragma once
#include "platform/user.h"

constexpr unsigned PasswordMaximum = 254;
extern char* Password;  // ANSI, absent until the first OK

BOOL AskPassword(HWND owner);
BOOL PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
