// The password for encrypted archives, asked for before a run.
#pragma once
#include "platform/user.h"

constexpr unsigned PasswordMaximum = 254;
extern char* Password;  // ANSI, absent until the first OK

BOOL AskPassword(HWND owner);
// The password from the command line's password file: no dialog asks for one. False when no
// memory is left for it.
bool GivePassword(const char* ansi);
BOOL PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
