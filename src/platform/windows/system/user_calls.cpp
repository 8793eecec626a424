/*
 * Puts the system's windows, dialogs and messages behind plain types, and calls the Win16-shaped
 * procedures back. SetRelays has to come before the first dialog or registered window, as the
 * callbacks use the relays unchecked. DialogProcedure and WindowProcedure pick out the messages a
 * relayed procedure knows and leave the rest to the system; DefaultProcedure is a relayed
 * procedure's way back to it. The message loop shares one stored message, which Peek fills and
 * TranslatePeeked and DispatchPeeked use. None of this state is locked, so it belongs to the one
 * thread that handles windows.
 */
#include "platform/windows/system/user_calls.h"

#include <windows.h>
#include <commctrl.h>

#include <map>

namespace sys {
namespace {
Relay dialogRelay, windowRelay;
// Every class registered here has WindowProcedure as its Win32 procedure, so the class atom is
// what leads to the relayed one.
std::map<ATOM, void*> classProcedures;
MSG peeked;

// The message being relayed, for DefaultProcedure: a relayed procedure sees it in 16 and 32
// bits, which would cut a pointer in lParam short.
struct Relayed {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
Relayed current;

// The dialog's procedure sees the messages of its Win16 life: the rest is the system's.
bool ForDialogProcedure(UINT message) { return message == WM_INITDIALOG || message == WM_COMMAND || message == WM_TIMER; }

// The range from WM_USER (0x0400) to 0x7FFF holds a class's private messages: 0x0401 is relayed,
// while WM_SIZE goes straight to the system's default.
bool ForWindowProcedure(UINT message) {
  return message == WM_CREATE || message == WM_DESTROY || message == WM_PAINT || message == WM_GETDLGCODE ||
         (message >= WM_USER && message < 0x8000);
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // RunDialog passes the procedure as the creation parameter. It is kept in the dialog so that
    // later messages find it; those that arrive before WM_INITDIALOG, such as WM_SETFONT, find 0
    // and get FALSE.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (icon) SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  void* procedure = reinterpret_cast<void*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // FALSE tells the dialog manager to handle the message itself.
  if (!procedure || !ForDialogProcedure(message)) return FALSE;
  return dialogRelay(procedure, dialog, message, wParam, lParam);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto found = classProcedures.find(static_cast<ATOM>(GetClassWord(window, GCW_ATOM)));
  if (found == classProcedures.end() || !ForWindowProcedure(message)) return DefWindowProcW(window, message, wParam, lParam);
  // A relayed procedure may send messages that come back here before it returns. If WM_PAINT sends
  // WM_USER, `current` holds WM_USER meanwhile and WM_PAINT again afterwards, so DefaultProcedure
  // still finds the right parameters.
  Relayed outer = current;
  current = {window, message, wParam, lParam};
  LRESULT result = windowRelay(found->second, window, message, wParam, lParam);
  current = outer;
  return result;
}

HWND Handle(Window window) { return static_cast<HWND>(window); }
RECT ToRect(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
Rect FromRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
}  // namespace

void SetRelays(Relay dialogs, Relay windows) {
  dialogRelay = dialogs;
  windowRelay = windows;
}

// A window station that is not visible is a service's; a window that cannot be made is a
// system without a screen (Wine without an X server).
bool DesktopUsable() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  USEROBJECTFLAGS flags{};
  HWINSTA station = GetProcessWindowStation();
  if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr) || !(flags.dwFlags & WSF_VISIBLE))
    return false;
  // The probe lacks WS_VISIBLE, so nothing appears on the screen. STATIC is a class of the
  // system's and needs no registration.
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (probe) DestroyWindow(probe);
  return probe != nullptr;
}

intptr_t RunDialog(const std::vector<uint8_t>& dialogTemplate, Window owner, void* procedure) {
  // Runs a message loop of its own and returns once EndDialog is called, with the result given
  // there.
  return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.data()),
                                 Handle(owner), DialogProcedure, reinterpret_cast<LPARAM>(procedure));
}

void EndDialog(Window dialog, intptr_t result) { ::EndDialog(Handle(dialog), result); }

Window DialogItem(Window dialog, int id) { return GetDlgItem(Handle(dialog), id); }

bool RegisterWindowClass(const std::wstring& name, void* procedure, uint32_t style, int windowExtra) {
  WNDCLASSW windowClass{};
  windowClass.style = style;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.cbWndExtra = windowExtra;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = name.c_str();
  ATOM atom = RegisterClassW(&windowClass);
  // A failed registration, as for a name already taken, leaves the map unchanged.
  if (atom) classProcedures[atom] = procedure;
  return atom != 0;
}

intptr_t DefaultProcedure(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Window and message both have to match. Then the stored parameters are used and the ones passed
  // in are ignored, so a procedure cannot change them on the way.
  if (current.window == Handle(window) && current.message == message) return DefWindowProcW(current.window, message, current.wParam, current.lParam);
  return DefWindowProcW(Handle(window), message, wParam, lParam);
}

std::wstring ClassNameOf(Window window) {
  wchar_t name[64];
  int n = GetClassNameW(Handle(window), name, 64);
  return std::wstring(name, n > 0 ? n : 0);
}

intptr_t Send(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) { return SendMessageW(Handle(window), message, wParam, lParam); }

bool Post(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) { return PostMessageW(Handle(window), message, wParam, lParam); }

void SetText(Window window, const std::wstring& text) { SetWindowTextW(Handle(window), text.c_str()); }

std::wstring TextOf(Window window) {
  int length = GetWindowTextLengthW(Handle(window));
  // The reported length may exceed the real one, and the call writes a terminator; the text is
  // therefore cut to the count copied.
  std::wstring text(length + 1, L'\0');
  int n = GetWindowTextW(Handle(window), text.data(), length + 1);
  text.resize(n > 0 ? n : 0);
  return text;
}

Window Parent(Window window) { return GetParent(Handle(window)); }
Window LastActivePopup(Window window) { return GetLastActivePopup(Handle(window)); }
// Returns whether the window was visible before, not whether the call succeeded.
bool Show(Window window, int command) { return ShowWindow(Handle(window), command); }
bool Visible(Window window) { return IsWindowVisible(Handle(window)); }
// Returns whether the window was disabled before.
bool Enable(Window window, bool enable) { return EnableWindow(Handle(window), enable); }
uint16_t WordOf(Window window, int index) { return GetWindowWord(Handle(window), index); }
uint16_t SetWord(Window window, int index, uint16_t value) { return SetWindowWord(Handle(window), index, value); }

Rect WindowRect(Window window) {
  RECT r{};
  GetWindowRect(Handle(window), &r);
  return FromRect(r);
}

Rect ClientRect(Window window) {
  RECT r{};
  GetClientRect(Handle(window), &r);
  return FromRect(r);
}

bool SetPosition(Window window, int x, int y, int width, int height, uint32_t flags) {
  // A null second handle is HWND_TOP: the window comes to the top of the order unless `flags` has
  // SWP_NOZORDER.
  return SetWindowPos(Handle(window), nullptr, x, y, width, height, flags);
}

int Metric(int index) { return GetSystemMetrics(index); }

void Invalidate(Window window, const Rect* rect, bool erase) {
  // Without a rectangle the whole client area is invalidated.
  RECT r = rect ? ToRect(*rect) : RECT{};
  InvalidateRect(Handle(window), rect ? &r : nullptr, erase);
}

void Update(Window window) { UpdateWindow(Handle(window)); }
void CheckButton(Window dialog, int id, uint32_t state) { CheckDlgButton(Handle(dialog), id, state); }
uint32_t ButtonChecked(Window dialog, int id) { return IsDlgButtonChecked(Handle(dialog), id); }

int ShowMessageBox(Window owner, const std::wstring& text, const std::wstring& caption, uint32_t style) {
  // Without an owner there is no window to disable, so MB_TASKMODAL disables the thread's
  // top-level windows instead.
  return MessageBoxW(Handle(owner), text.c_str(), caption.c_str(), style | (owner ? 0 : MB_TASKMODAL) | MB_SETFOREGROUND);
}

bool Peek(Message* message, bool remove) {
  // Where nothing is waiting, `message` is left untouched. With `remove` false the message stays
  // in the queue, so the next Peek can return it again.
  if (!PeekMessageW(&peeked, nullptr, 0, 0, remove ? PM_REMOVE : PM_NOREMOVE)) return false;
  *message = {peeked.hwnd, peeked.message, peeked.wParam, peeked.lParam, peeked.time, peeked.pt.x, peeked.pt.y};
  return true;
}

void TranslatePeeked() { TranslateMessage(&peeked); }
intptr_t DispatchPeeked() { return DispatchMessageW(&peeked); }
// With no timer procedure the timer arrives as WM_TIMER, which is relayed to dialogs but not to
// registered window classes. For a null window the system picks the id, so the returned one is
// what KillTimer needs.
uintptr_t SetTimer(Window window, uintptr_t id, uint32_t milliseconds) { return ::SetTimer(Handle(window), id, milliseconds, nullptr); }
bool KillTimer(Window window, uintptr_t id) { return ::KillTimer(Handle(window), id); }
// Negative while the key is down, as the high bit is set.
int16_t KeyState(int key) { return GetKeyState(key); }
void* SystemCursor(int id) { return LoadCursorW(nullptr, MAKEINTRESOURCEW(id)); }
void* SetCursor(void* cursor) { return ::SetCursor(static_cast<HCURSOR>(cursor)); }
}  // namespace sys
