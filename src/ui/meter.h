// The progress meter: a bar filled in proportion to its position, the status text across it.
#pragma once
#include "extract/run_hooks.h"
#include "platform/gdi.h"

enum : UINT { MTM_SETRANGE = WM_USER + 0, MTM_GETRANGE = WM_USER + 1, MTM_SETPOS = WM_USER + 2, MTM_GETPOS = WM_USER + 3 };
enum : int { MeterControl = 201 };

void RegisterMeterClass(HINSTANCE instance);
LRESULT MeterWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HFONT SelectMeterFont(HDC dc, HFONT font, bool on);
