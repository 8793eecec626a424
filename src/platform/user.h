// USER: windows, dialogs, message boxes and the message queue, with their Win16 names.
#pragma once
#include "platform/kernel.h"

struct WindowRecord;
typedef WindowRecord* HWND;

enum : UINT {
  MB_OK = 0x0000,
  MB_OKCANCEL = 0x0001,
  MB_YESNOCANCEL = 0x0003,
  MB_YESNO = 0x0004,
  MB_ICONSTOP = 0x0010,
  MB_ICONQUESTION = 0x0020,
  MB_DEFBUTTON2 = 0x0100,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

int MessageBox(HWND owner, const char* text, const char* caption, UINT style);
