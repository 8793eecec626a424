// USER on Windows: where the system's windows are in use (system_display.h), each call the
// program makes goes to the system, its texts in UTF-16 by the platform's code page rules and
// its messages in the system's numbers; else to the stand-in's windows of the headless display.
#include "platform/windows/stand_in.h"

#include <algorithm>
#include <set>

#include "platform/display/driver.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "platform/windows/system/files.h"
#include "platform/windows/system/user_calls.h"
#include "platform/windows/system_display.h"
#include "platform/windows/system_template.h"
#include "platform/windows/utf16.h"

namespace {
std::set<sys::Window> shownDialogs;  // their WM_INITDIALOG done, not yet ended
sys::Window endedLast;
std::string endedCaption;

sys::Window System(HWND window) { return static_cast<sys::Window>(window); }
HWND Win16(sys::Window window) { return static_cast<HWND>(window); }
std::wstring Wide(LPCSTR ansi) { return Utf16Of(AnsiToHost(ansi ? ansi : "")); }
std::string Ansi(const std::wstring& text) { return HostToAnsi(Utf8Of(text)); }

RECT Win16Rect(const sys::Rect& r) {
  auto cut = [](int v) { return static_cast<int16_t>(std::max(-32768, std::min(32767, v))); };
  return {cut(r.left), cut(r.top), cut(r.right), cut(r.bottom)};
}

bool IsClass(sys::Window window, const wchar_t* name) { return sys::SameNames(sys::ClassNameOf(window), name); }

// The Win16 numbers of the control messages (from WM_USER on) as the system numbers them for
// the class the window belongs to; dialogs and the program's own classes keep theirs.
uint32_t SystemMessage(sys::Window window, UINT message) {
  if (message < WM_USER || message > WM_USER + 0x3FF) return message;
  UINT relative = message - WM_USER;
  if (IsClass(window, L"Button") && relative <= 4) return 0x00F0 + relative;  // BM_GETCHECK to BM_SETSTYLE
  if (IsClass(window, L"Edit")) {
    if (message == EM_GETSEL) return 0x00B0;
    if (message == EM_SETSEL) return 0x00B1;
    if (message == EM_LIMITTEXT) return 0x00C5;
  }
  return message;
}

bool InShownDialog(sys::Window window) { return shownDialogs.count(sys::Parent(window)) != 0; }

// The transcript's lines of the meter, as the headless display writes them.
void NoteMeterMove(sys::Window meter, UINT message) {
  if ((message != WM_USER && message != WM_USER + 2) || !IsClass(meter, L"Meter") || !InShownDialog(meter)) return;
  intptr_t range = sys::Send(meter, WM_USER + 1, 0, 0), position = sys::Send(meter, WM_USER + 3, 0, 0);
  Display().Note("meter " + std::to_string(position) + "/" + std::to_string(range));
}

intptr_t RelayToDialog(void* procedure, sys::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto proc = reinterpret_cast<DLGPROC>(procedure);
  HWND dialog = Win16(window);
  if (message == WM_COMMAND)
    return proc(dialog, WM_COMMAND, static_cast<WPARAM>(wParam), MAKELPARAM(static_cast<WORD>(lParam), static_cast<WORD>(wParam >> 16)));
  if (message != WM_INITDIALOG) return proc(dialog, static_cast<UINT>(message), static_cast<WPARAM>(wParam), 0);
  endedLast = nullptr;
  BOOL focusGiven = proc(dialog, WM_INITDIALOG, 0, 0);
  if (endedLast != window) {
    shownDialogs.insert(window);
    Display().Note("dialog " + Ansi(sys::TextOf(window)));
  }
  return focusGiven;
}

intptr_t RelayToWindow(void* procedure, sys::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // WM_CREATE's lParam is a pointer, which 32 bits would cut short: the program reads none.
  LPARAM shortened = message == WM_CREATE ? 0 : static_cast<LPARAM>(lParam);
  return reinterpret_cast<WNDPROC>(procedure)(Win16(window), static_cast<UINT>(message), static_cast<WPARAM>(wParam), shortened);
}
}  // namespace

void RelaySystemMessages() { sys::SetRelays(RelayToDialog, RelayToWindow); }

BOOL RegisterClass(const WNDCLASS* c) {
  if (!SystemWindows()) return StandInRegisterClass(c);
  return sys::RegisterWindowClass(Wide(c->lpszClassName), reinterpret_cast<void*>(c->lpfnWndProc), c->style, c->cbWndExtra);
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!SystemWindows()) return StandInDefWindowProc(window, message, wParam, lParam);
  return static_cast<LRESULT>(sys::DefaultProcedure(System(window), message, wParam, lParam));
}

int DialogBoxIndirect(HINSTANCE instance, HGLOBAL templateHandle, HWND owner, DLGPROC dialogProc) {
  if (!SystemWindows()) return StandInDialogBoxIndirect(instance, templateHandle, owner, dialogProc);
  DialogTemplate parsed;
  const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(templateHandle));
  if (!bytes || !ParseDialogTemplate(bytes, GlobalSize(templateHandle), parsed)) return -1;
  endedCaption.clear();
  int result = static_cast<int>(sys::RunDialog(SystemTemplate(parsed), System(owner), reinterpret_cast<void*>(dialogProc)));
  if (result != -1) Display().Note("end dialog " + AnsiToHost(endedCaption) + " -> " + std::to_string(result));
  return result;
}

void EndDialog(HWND dialog, int result) {
  if (!SystemWindows()) return StandInEndDialog(dialog, result);
  endedCaption = Ansi(sys::TextOf(System(dialog)));
  endedLast = System(dialog);
  shownDialogs.erase(System(dialog));
  sys::EndDialog(System(dialog), result);
}

HWND GetDlgItem(HWND dialog, int id) {
  if (!SystemWindows()) return StandInGetDlgItem(dialog, id);
  return Win16(sys::DialogItem(System(dialog), id));
}

// Text travels outside the messages, as in the stand-in: a static's new text in a dialog shown
// is a line of the transcript.
void SetWindowText(HWND window, LPCSTR text) {
  if (!SystemWindows()) return StandInSetWindowText(window, text);
  std::wstring wide = Wide(text), old = sys::TextOf(System(window));
  sys::SetText(System(window), wide);
  if (wide != old && IsClass(System(window), L"Static") && InShownDialog(System(window)))
    Display().Note("status " + AnsiToHost(text ? text : ""));
}

void SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  if (!SystemWindows()) return StandInSetDlgItemText(dialog, id, text);
  if (HWND item = GetDlgItem(dialog, id)) SetWindowText(item, text);
}

int GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  if (!SystemWindows()) return StandInGetDlgItemText(dialog, id, buffer, size);
  sys::Window item = sys::DialogItem(System(dialog), id);
  return static_cast<int>(CopyToBuffer(item ? Ansi(sys::TextOf(item)) : "", buffer, size).size());
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!SystemWindows()) return StandInSendMessage(window, message, wParam, lParam);
  LRESULT result = static_cast<LRESULT>(sys::Send(System(window), SystemMessage(System(window), message), wParam, lParam));
  NoteMeterMove(System(window), message);
  return result;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!SystemWindows()) return StandInSendDlgItemMessage(dialog, id, message, wParam, lParam);
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessage(item, message, wParam, lParam) : 0;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!SystemWindows()) return StandInPostMessage(window, message, wParam, lParam);
  return sys::Post(System(window), SystemMessage(System(window), message), wParam, lParam);
}

HWND GetParent(HWND window) {
  if (!SystemWindows()) return StandInGetParent(window);
  return Win16(sys::Parent(System(window)));
}

HWND GetLastActivePopup(HWND window) {
  if (!SystemWindows()) return StandInGetLastActivePopup(window);
  return Win16(sys::LastActivePopup(System(window)));
}

BOOL ShowWindow(HWND window, int show) {
  if (!SystemWindows()) return StandInShowWindow(window, show);
  bool was = sys::Visible(System(window));
  sys::Show(System(window), show);
  if (was != sys::Visible(System(window)) && IsClass(System(window), L"Meter") && InShownDialog(System(window)))
    Display().Note(was ? "meter hidden" : "meter shown");
  return was;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  if (!SystemWindows()) return StandInEnableWindow(window, enable);
  return sys::Enable(System(window), enable);
}

WORD GetWindowWord(HWND window, int index) {
  if (!SystemWindows()) return StandInGetWindowWord(window, index);
  return sys::WordOf(System(window), index);
}

WORD SetWindowWord(HWND window, int index, WORD value) {
  if (!SystemWindows()) return StandInSetWindowWord(window, index, value);
  return sys::SetWord(System(window), index, value);
}

void GetWindowRect(HWND window, RECT* rect) {
  if (!SystemWindows()) return StandInGetWindowRect(window, rect);
  *rect = Win16Rect(sys::WindowRect(System(window)));
}

void GetClientRect(HWND window, RECT* rect) {
  if (!SystemWindows()) return StandInGetClientRect(window, rect);
  *rect = Win16Rect(sys::ClientRect(System(window)));
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  if (!SystemWindows()) return StandInSetWindowPos(window, insertAfter, x, y, width, height, flags);
  return sys::SetPosition(System(window), x, y, width, height, flags);
}

int GetSystemMetrics(int index) {
  if (!SystemWindows()) return StandInGetSystemMetrics(index);
  return sys::Metric(index);
}

void InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (!SystemWindows()) return StandInInvalidateRect(window, rect, erase);
  sys::Rect area = rect ? sys::Rect{rect->left, rect->top, rect->right, rect->bottom} : sys::Rect{};
  sys::Invalidate(System(window), rect ? &area : nullptr, erase);
}

void UpdateWindow(HWND window) {
  if (!SystemWindows()) return StandInUpdateWindow(window);
  sys::Update(System(window));
}

void CheckDlgButton(HWND dialog, int id, UINT check) {
  if (!SystemWindows()) return StandInCheckDlgButton(dialog, id, check);
  sys::CheckButton(System(dialog), id, check);
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  if (!SystemWindows()) return StandInIsDlgButtonChecked(dialog, id);
  return static_cast<UINT>(sys::ButtonChecked(System(dialog), id));
}

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  if (!SystemWindows()) return StandInMessageBox(owner, text, caption, style);
  int answer = sys::ShowMessageBox(System(owner), Wide(text), Wide(caption), style);
  Display().Note(BoxNote(caption ? caption : "", style, text ? text : "", answer));
  return answer;
}

BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
  if (!SystemWindows()) return StandInPeekMessage(message, window, first, last, remove);
  sys::Message m;
  if (!sys::Peek(&m, (remove & PM_REMOVE) != 0)) return FALSE;
  *message = {Win16(m.window), static_cast<UINT>(m.message), static_cast<WPARAM>(m.wParam), static_cast<LPARAM>(m.lParam),
              m.time, {static_cast<int16_t>(m.x), static_cast<int16_t>(m.y)}};
  return TRUE;
}

BOOL TranslateMessage(const MSG* message) {
  if (!SystemWindows()) return StandInTranslateMessage(message);
  sys::TranslatePeeked();
  return TRUE;
}

LRESULT DispatchMessage(const MSG* message) {
  if (!SystemWindows()) return StandInDispatchMessage(message);
  return static_cast<LRESULT>(sys::DispatchPeeked());
}

UINT SetTimer(HWND window, UINT id, UINT milliseconds, void* callback) {
  if (!SystemWindows()) return StandInSetTimer(window, id, milliseconds, callback);
  return static_cast<UINT>(sys::SetTimer(System(window), id, milliseconds));
}

BOOL KillTimer(HWND window, UINT id) {
  if (!SystemWindows()) return StandInKillTimer(window, id);
  return sys::KillTimer(System(window), id);
}

int16_t GetKeyState(int virtualKey) {
  if (!SystemWindows()) return StandInGetKeyState(virtualKey);
  return sys::KeyState(virtualKey);
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  if (!SystemWindows()) return StandInLoadCursor(instance, name);
  return sys::SystemCursor(static_cast<int>(reinterpret_cast<uintptr_t>(name)));
}

HCURSOR SetCursor(HCURSOR cursor) {
  if (!SystemWindows()) return StandInSetCursor(cursor);
  return sys::SetCursor(cursor);
}
