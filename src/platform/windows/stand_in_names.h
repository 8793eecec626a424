// The Windows build keeps the stand-in's windows for the headless display, under names of their
// own: included first in each of its files (by the build) and in the files that take the Win16
// names over for the system's windows, which include it twice, the second time with
// STOWLY_STAND_IN_NAMES_END defined, to free the Win16 names again. No include guard, for that.
#ifndef STOWLY_STAND_IN_NAMES_END
#define CheckDlgButton StandInCheckDlgButton
#define DefWindowProc StandInDefWindowProc
#define DialogBoxIndirect StandInDialogBoxIndirect
#define DispatchMessage StandInDispatchMessage
#define EnableWindow StandInEnableWindow
#define EndDialog StandInEndDialog
#define GetClientRect StandInGetClientRect
#define GetDlgItem StandInGetDlgItem
#define GetDlgItemText StandInGetDlgItemText
#define GetKeyState StandInGetKeyState
#define GetLastActivePopup StandInGetLastActivePopup
#define GetParent StandInGetParent
#define GetSystemMetrics StandInGetSystemMetrics
#define GetWindowRect StandInGetWindowRect
#define GetWindowWord StandInGetWindowWord
#define InvalidateRect StandInInvalidateRect
#define IsDlgButtonChecked StandInIsDlgButtonChecked
#define KillTimer StandInKillTimer
#define LoadCursor StandInLoadCursor
#define MessageBox StandInMessageBox
#define PeekMessage StandInPeekMessage
#define PostMessage StandInPostMessage
#define RegisterClass StandInRegisterClass
#define SendDlgItemMessage StandInSendDlgItemMessage
#define SendMessage StandInSendMessage
#define SetCursor StandInSetCursor
#define SetDlgItemText StandInSetDlgItemText
#define SetTimer StandInSetTimer
#define SetWindowPos StandInSetWindowPos
#define SetWindowText StandInSetWindowText
#define SetWindowWord StandInSetWindowWord
#define ShowWindow StandInShowWindow
#define TranslateMessage StandInTranslateMessage
#define UpdateWindow StandInUpdateWindow
#define BeginPaint StandInBeginPaint
#define EndPaint StandInEndPaint
#define CreateDC StandInCreateDC
#define CreateFontIndirect StandInCreateFontIndirect
#define DeleteDC StandInDeleteDC
#define DeleteObject StandInDeleteObject
#define ExtTextOut StandInExtTextOut
#define GetDeviceCaps StandInGetDeviceCaps
#define GetSysColor StandInGetSysColor
#define GetTextExtent StandInGetTextExtent
#define SelectObject StandInSelectObject
#define SetBkColor StandInSetBkColor
#define SetTextAlign StandInSetTextAlign
#define SetTextColor StandInSetTextColor
#else
#undef CheckDlgButton
#undef DefWindowProc
#undef DialogBoxIndirect
#undef DispatchMessage
#undef EnableWindow
#undef EndDialog
#undef GetClientRect
#undef GetDlgItem
#undef GetDlgItemText
#undef GetKeyState
#undef GetLastActivePopup
#undef GetParent
#undef GetSystemMetrics
#undef GetWindowRect
#undef GetWindowWord
#undef InvalidateRect
#undef IsDlgButtonChecked
#undef KillTimer
#undef LoadCursor
#undef MessageBox
#undef PeekMessage
#undef PostMessage
#undef RegisterClass
#undef SendDlgItemMessage
#undef SendMessage
#undef SetCursor
#undef SetDlgItemText
#undef SetTimer
#undef SetWindowPos
#undef SetWindowText
#undef SetWindowWord
#undef ShowWindow
#undef TranslateMessage
#undef UpdateWindow
#undef BeginPaint
#undef EndPaint
#undef CreateDC
#undef CreateFontIndirect
#undef DeleteDC
#undef DeleteObject
#undef ExtTextOut
#undef GetDeviceCaps
#undef GetSysColor
#undef GetTextExtent
#undef SelectObject
#undef SetBkColor
#undef SetTextAlign
#undef SetTextColor
#endif
