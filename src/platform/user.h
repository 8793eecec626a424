// USER: windows, dialogs, controls, message boxes, timers and the message queue, with their
// Win16 names, widths and meanings.
#pragma once
#include <cstdarg>
#include <cstddef>

#include "platform/kernel.h"

// The record stays incomplete here: code with this header alone can pass a window around but not
// read its fields, which cell_layout.cpp reaches through window_manager.h.
struct WindowRecord;
typedef WindowRecord* HWND;
typedef void* HCURSOR;
typedef void* HICON;
typedef void* HBRUSH;
typedef void* HMENU;
typedef const char* LPCSTR;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
  int16_t x, y;
};
// right and bottom lie just outside: left 4 and right 10 cover columns 4 to 9, a width of 6. Sums
// are computed as int, so they must fit 16 bits again when stored, as GrowDown does with its
// casts.
struct RECT {
  int16_t left, top, right, bottom;
};
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

// Window styles.
constexpr DWORD WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_SYSMENU = 0x00080000, WS_GROUP = 0x00020000,
                WS_TABSTOP = 0x00010000;
constexpr DWORD DS_3DLOOK = 0x04, DS_MODALFRAME = 0x80, DS_SETFONT = 0x40;
// The types up to SS_ICON are values of the low four bits, not flags: SS_CENTER | SS_RIGHT is 0x3,
// which is SS_ICON. Compare style & 0xF with them; SS_NOPREFIX lies outside that mask and is
// tested as a bit.
constexpr DWORD SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3, SS_NOPREFIX = 0x80;
constexpr DWORD ES_CENTER = 0x1, ES_PASSWORD = 0x20, ES_AUTOHSCROLL = 0x80;
// Low values repeat between kinds of control: 0x1 is SS_CENTER, ES_CENTER or BS_DEFPUSHBUTTON. A
// style means something only together with the window's kind, which is why IsCheckBox tests both.
constexpr DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3;
constexpr UINT CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8;

// Messages.
enum : UINT {
  WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
  WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F, WM_CLOSE = 0x0010,
  WM_SHOWWINDOW = 0x0018, WM_SETCURSOR = 0x0020, WM_VKEYTOITEM = 0x002E, WM_GETDLGCODE = 0x0087,
  WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1, WM_NCLBUTTONDBLCLK = 0x00A3,
  WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_SYSCHAR = 0x0106,
  WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_TIMER = 0x0113,
  WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
  WM_USER = 0x0400,
};
// Control and dialog messages (Win16 numbering, relative to WM_USER).
enum : UINT {
  // The numbers overlap: WM_USER + 0 is DM_GETDEFID, EM_GETSEL and BM_GETCHECK at once, so the
  // receiving window decides the meaning, and one switch cannot have cases for two of them.
  DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1,
  EM_GETSEL = WM_USER + 0, EM_SETSEL = WM_USER + 1, EM_LIMITTEXT = WM_USER + 21,
  BM_GETCHECK = WM_USER + 0, BM_SETCHECK = WM_USER + 1, BM_GETSTATE = WM_USER + 2, BM_SETSTATE = WM_USER + 3,
  BM_SETSTYLE = WM_USER + 4,
};
constexpr WORD BN_CLICKED = 0;
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr UINT DLGC_WANTARROWS = 0x01, DLGC_WANTTAB = 0x02, DLGC_WANTALLKEYS = 0x04, DLGC_HASSETSEL = 0x08,
               DLGC_DEFPUSHBUTTON = 0x10, DLGC_UNDEFPUSHBUTTON = 0x20, DLGC_RADIOBUTTON = 0x40,
               DLGC_WANTCHARS = 0x80, DLGC_STATIC = 0x100, DLGC_BUTTON = 0x2000;

// Virtual keys.
enum : WPARAM {
  // These are key codes, not characters: 0x25 is VK_LEFT in WM_KEYDOWN but '%' in WM_CHAR.
  VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
  VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
  VK_DOWN = 0x28, VK_DELETE = 0x2E,
};

// Message boxes.
enum : UINT {
  // The button sets are values of the low four bits, so only one may be chosen; icon and default
  // button are added above them: MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x0124.
  MB_OK = 0x0000, MB_OKCANCEL = 0x0001, MB_YESNOCANCEL = 0x0003, MB_YESNO = 0x0004,
  MB_ICONSTOP = 0x0010, MB_ICONQUESTION = 0x0020, MB_DEFBUTTON2 = 0x0100,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5 };
// Each flag makes SetWindowPos ignore arguments. LayOutForScreen passes 0, 0 as the position and
// relies on SWP_NOMOVE to keep the dialog where it is.
enum : UINT { SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOACTIVATE = 0x0010 };
enum : int { SM_CXSCREEN = 0, SM_CYSCREEN = 1 };
enum : UINT { PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001 };

// The pointer only carries a number and must never be read as a string.
#define MAKEINTRESOURCE(i) (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(i)))
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_WAIT MAKEINTRESOURCE(32514)
// The result is unsigned: a packed coordinate of -1 comes out as 65535 until it is cast to
// int16_t.
inline WORD LOWORD(LPARAM value) { return static_cast<WORD>(value & 0xFFFF); }
inline WORD HIWORD(LPARAM value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
// MAKELPARAM(0x0012, 0x0034) is 0x00340012. The cast comes before the shift because a WORD
// promotes to int, where a high word from 0x8000 up would not fit.
inline LPARAM MAKELPARAM(WORD low, WORD high) { return static_cast<LPARAM>(low | (static_cast<DWORD>(high) << 16)); }

// Windows and classes.
BOOL RegisterClass(const WNDCLASS* windowClass);
HWND CreateWindow(LPCSTR className, LPCSTR text, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU idOrMenu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Only queues the message, so pointers in its parameters must outlive the call; SendMessage
// returns after the window has handled it.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetParent(HWND window);
HWND GetLastActivePopup(HWND window);
BOOL ShowWindow(HWND window, int show);
BOOL IsWindowVisible(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
void SetWindowText(HWND window, LPCSTR text);
int GetWindowText(HWND window, char* buffer, int size);
WORD GetWindowWord(HWND window, int index);
WORD SetWindowWord(HWND window, int index, WORD value);
void GetWindowRect(HWND window, RECT* rect);
void GetClientRect(HWND window, RECT* rect);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
int GetSystemMetrics(int index);
HWND SetFocus(HWND window);
HWND GetFocus();
// A null rect means the whole window, as LayOutForScreen uses it; painting waits for WM_PAINT,
// which UpdateWindow brings forward.
void InvalidateRect(HWND window, const RECT* rect, BOOL erase);
void UpdateWindow(HWND window);

// Dialogs.
int DialogBoxIndirect(HINSTANCE instance, HGLOBAL dialogTemplate, HWND owner, DLGPROC dialogProc);
void EndDialog(HWND dialog, int result);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
void SetDlgItemText(HWND dialog, int id, LPCSTR text);
int GetDlgItemText(HWND dialog, int id, char* buffer, int size);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
void CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
// Linux: whether anyone is left to answer a dialog or box: no one on a display without a person
// whose script is used up (there the next one ends by itself, as the design says).
BOOL UserCanAnswer();

// Queue and timers.
BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT remove);
// Belongs before DispatchMessage in the loop: it makes the WM_CHAR that follows a WM_KEYDOWN.
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessage(const MSG* message);
UINT SetTimer(HWND window, UINT id, UINT milliseconds, void* callback);
BOOL KillTimer(HWND window, UINT id);
// Milliseconds in 32 bits, wrapping after about 49.7 days. Compare times by unsigned difference:
// from 0xFFFFFFFB to 5 is still 10.
DWORD GetTickCount();
// The top bit tells that the key is down, so a pressed key gives a negative result.
int16_t GetKeyState(int virtualKey);

// Cursors.
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);

// Strings. wsprintf knows %s, %d, %u, %x, %ld, %lu, %lx, widths, zero padding and "-"; it
// never writes more than size bytes (the Win16 name takes no size, so the bounded form is
// the one the system calls).
int wsprintfBounded(char* buffer, size_t size, LPCSTR format, ...);
// The caller starts and ends the argument list, and must not read on from it after the call.
int wvsprintfBounded(char* buffer, size_t size, LPCSTR format, va_list arguments);
// Returns 0 for equal texts, ignoring case; FindValue matches sections and keys by it.
int lstrcmpi(LPCSTR a, LPCSTR b);
