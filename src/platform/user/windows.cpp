/*
 * Keeps the window classes and the tree of windows, and answers the USER calls that create, find,
 * show, size, focus and destroy them. A handle is the address of a heap record, and membership in
 * liveWindows decides whether it still stands for a window. Controls have a class and get their
 * messages through its procedure; dialogs and message boxes go to DefDialogProc instead, a choice
 * SendMessage makes. Changes to a window's look mark it with needsPaint, and UpdateWindow later
 * sends WM_PAINT. Some changes are also noted to the display once the top-level window has been
 * shown.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "platform/gdi.h"
#include "platform/keyboard.h"
#include "platform/user/window_manager.h"

namespace {
// Windows keep pointers to these records. Elements of a std::map stay where they are when others
// are added, so the pointers hold as long as nothing is erased.
std::map<std::string, ClassRecord> classes;  // by upper-case name
std::set<HWND> liveWindows;

// An empty map marks the first use. FindClass and RegisterClass both come through here first, so
// the built-in names are taken before a program can register its own.
void RegisterBuiltInClasses() {
  if (!classes.empty()) return;
  classes["STATIC"] = {"STATIC", StaticProc, 0, 0, WindowKind::Static};
  classes["EDIT"] = {"EDIT", EditProc, CS_DBLCLKS, 0, WindowKind::Edit};
  classes["BUTTON"] = {"BUTTON", ButtonProc, 0, 0, WindowKind::Button};
}

const ClassRecord* FindClass(const std::string& name) {
  RegisterBuiltInClasses();
  auto found = classes.find(UpperCase(name));
  return found == classes.end() ? nullptr : &found->second;
}

// Puts the record into liveWindows and the parent's list without sending a message; it must be
// live before WM_CREATE, since SendMessage drops messages to unknown handles. A child copies its
// parent's font as it is at this moment.
HWND NewWindow(const ClassRecord* windowClass, WindowKind kind, const std::string& text, DWORD style,
               const RECT& rect, HWND parent, HWND owner, WORD id) {
  HWND window = new WindowRecord;
  window->windowClass = windowClass;
  window->kind = kind;
  window->text = text;
  window->style = style;
  window->rect = window->designRect = rect;
  window->parent = parent;
  window->owner = owner;
  window->id = id;
  window->enabled = !(style & WS_DISABLED);
  if (windowClass) window->extra.assign(windowClass->windowExtra, 0);
  liveWindows.insert(window);
  if (parent) {
    parent->children.push_back(window);
    window->font = parent->font;
  }
  return window;
}

void NoteVisibility(HWND window) {
  if (window->windowClass && UpperCase(window->windowClass->name) == "METER" && TopLevelOf(window)->shown)
    Display().Note(window->visible ? "meter shown" : "meter hidden");
}
}  // namespace

std::string UpperCase(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return upper;
}

HWND TopLevelOf(HWND window) {
  while (window && window->parent) window = window->parent;
  return window;
}

bool IsDialogWindow(HWND window) {
  return window && (window->kind == WindowKind::Dialog || window->kind == WindowKind::MessageBox);
}

// Edges are half-open: left 10 and right 20 take x from 10 to 19. The first visible child in order
// of creation that holds the point decides, even where a later one overlaps it.
HWND ChildAtPoint(HWND dialog, int x, int y) {
  for (HWND child : dialog->children)
    if (child->visible && x >= child->rect.left && x < child->rect.right && y >= child->rect.top && y < child->rect.bottom)
      return child->enabled ? child : dialog;
  return dialog;
}

BOOL RegisterClass(const WNDCLASS* windowClass) {
  RegisterBuiltInClasses();
  std::string key = UpperCase(windowClass->lpszClassName);
  if (classes.count(key)) return FALSE;
  classes[key] = {windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->style, windowClass->cbWndExtra,
                  WindowKind::Custom};
  return TRUE;
}

HWND CreateChild(HWND parent, const std::string& className, const std::string& text, DWORD style, const RECT& rect,
                 WORD id) {
  const ClassRecord* windowClass = FindClass(className);
  if (!windowClass) return nullptr;
  HWND window = NewWindow(windowClass, windowClass->kind, text, style, rect, parent, nullptr, id);
  if (SendMessage(window, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  window->visible = style & WS_VISIBLE;
  window->needsPaint = true;
  return window;
}

// The record has no class, so kind must be Dialog or MessageBox: for another kind SendMessage
// would follow the null class pointer.
HWND CreateTopLevel(WindowKind kind, const std::string& text, DWORD style, const RECT& rect, HWND owner) {
  HWND window = NewWindow(nullptr, kind, text, style, rect, nullptr, owner, 0);
  window->surface = Display().CreateSurface(window, rect.right - rect.left, rect.bottom - rect.top);
  return window;
}

HWND CreateWindow(LPCSTR className, LPCSTR text, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU idOrMenu, HINSTANCE, void*) {
  RECT rect{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + width),
            static_cast<int16_t>(y + height)};
  WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(idOrMenu));
  return parent ? CreateChild(parent, className, text ? text : "", style, rect, id) : nullptr;
}

// The order matters. Children go first, each taking itself out of the list, which ends the loop.
// WM_DESTROY follows while the record is still whole. Then the parent's list entry, focus and
// pop-up references, surface, timers and queued messages go, and the memory is freed last.
BOOL DestroyWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  while (!window->children.empty()) DestroyWindow(window->children.back());
  SendMessage(window, WM_DESTROY, 0, 0);
  if (window->parent) {
    auto& siblings = window->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    HWND top = TopLevelOf(window->parent);
    if (top->focus == window) top->focus = nullptr;
  }
  for (HWND other : liveWindows)
    if (other->lastPopup == window) other->lastPopup = nullptr;
  if (window->surface) Display().DestroySurface(window->surface);
  RemoveTimersOf(window);
  RemoveMessagesOf(window);
  liveWindows.erase(window);
  delete window;
  return TRUE;
}

// Only the pointer's value is looked up, so a handle already destroyed can be asked about.
BOOL IsWindow(HWND window) { return window && liveWindows.count(window); }

LRESULT DefWindowProc(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(window->text.size());
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_CLOSE: DestroyWindow(window); return 0;
    default: return 0;
  }
}

namespace {
bool IsMeter(HWND window) { return window->windowClass && UpperCase(window->windowClass->name) == "METER"; }

// A meter's range and position are set with WM_USER + 0 and + 2 and read with + 1 and + 3.
void NoteMeterMove(HWND window, UINT message) {
  if (!IsMeter(window) || (message != WM_USER && message != WM_USER + 2) || !TopLevelOf(window)->shown) return;
  // Read back from the class procedure after the message, so the note shows what the meter holds
  // rather than what was sent.
  LRESULT range = window->windowClass->proc(window, WM_USER + 1, 0, 0);
  LRESULT position = window->windowClass->proc(window, WM_USER + 3, 0, 0);
  Display().Note("meter " + std::to_string(position) + "/" + std::to_string(range));
}
}  // namespace

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(window)) return 0;
  if (IsDialogWindow(window)) return DefDialogProc(window, message, wParam, lParam);
  LRESULT result = window->windowClass->proc(window, message, wParam, lParam);
  // The procedure may have destroyed the window, for instance on WM_CLOSE, so it is looked up
  // again before it is touched.
  if (IsWindow(window)) NoteMeterMove(window, message);
  return result;
}

HWND GetParent(HWND window) { return IsWindow(window) ? (window->parent ? window->parent : window->owner) : nullptr; }

HWND GetLastActivePopup(HWND window) {
  if (!IsWindow(window)) return nullptr;
  HWND popup = window->lastPopup;
  return IsWindow(popup) && popup->visible ? popup : window;
}

BOOL ShowWindow(HWND window, int show) {
  if (!IsWindow(window)) return FALSE;
  bool was = window->visible;
  window->visible = show != SW_HIDE;
  if (was != window->visible) {
    if (window->parent) InvalidateRect(window->parent, nullptr, TRUE);
    InvalidateRect(window, nullptr, TRUE);
    NoteVisibility(window);
  }
  return was;
}

BOOL IsWindowVisible(HWND window) { return IsWindow(window) && window->visible; }

// Returns whether the window was disabled before. Disabling the focused control leaves its
// top-level window without a focus, and no WM_KILLFOCUS is sent here.
BOOL EnableWindow(HWND window, BOOL enable) {
  if (!IsWindow(window)) return FALSE;
  bool wasDisabled = !window->enabled;
  window->enabled = enable;
  if (!enable) {
    HWND top = TopLevelOf(window);
    if (top->focus == window) top->focus = nullptr;
  }
  InvalidateRect(window, nullptr, TRUE);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) { return IsWindow(window) && window->enabled; }

// Text travels outside the messages: a pointer does not fit this platform's 32-bit lParam.
void SetWindowText(HWND window, LPCSTR text) {
  if (!IsWindow(window)) return;
  std::string old = window->text;
  window->text = text ? text : "";
  InvalidateRect(window, nullptr, TRUE);
  if (window->kind == WindowKind::Edit) {
    // The old positions could lie beyond the end of the new text.
    window->selectionStart = window->selectionEnd = 0;
    window->scroll = 0;
  }
  if (window->kind == WindowKind::Static && old != window->text && TopLevelOf(window)->shown)
    Display().Note("status " + AnsiToHost(window->text));
}

int GetWindowText(HWND window, char* buffer, int size) {
  if (!IsWindow(window) || size <= 0) return 0;
  // One byte is kept for the NUL: a size of 5 takes "Arch" from "Archive" and returns 4.
  size_t n = std::min<size_t>(window->text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, window->text.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// The low byte comes first: bytes 0x34, 0x12 read as 0x1234. With 4 extra bytes, indexes 0 to 2
// are valid.
WORD GetWindowWord(HWND window, int index) {
  if (!IsWindow(window) || index < 0 || index + 2 > static_cast<int>(window->extra.size())) return 0;
  return static_cast<WORD>(window->extra[index] | window->extra[index + 1] << 8);
}

WORD SetWindowWord(HWND window, int index, WORD value) {
  WORD old = GetWindowWord(window, index);
  if (IsWindow(window) && index >= 0 && index + 2 <= static_cast<int>(window->extra.size())) {
    window->extra[index] = static_cast<BYTE>(value);
    window->extra[index + 1] = static_cast<BYTE>(value >> 8);
  }
  return old;
}

void GetWindowRect(HWND window, RECT* rect) {
  *rect = window->rect;
  // Adds the corner of each ancestor, since a child's rect is relative to its parent: left 10 in a
  // dialog at 100 gives 110.
  for (HWND p = window->parent; p; p = p->parent) {
    rect->left += p->rect.left;
    rect->right += p->rect.left;
    rect->top += p->rect.top;
    rect->bottom += p->rect.top;
  }
}

void GetClientRect(HWND window, RECT* rect) {
  *rect = {0, 0, static_cast<int16_t>(window->rect.right - window->rect.left),
           static_cast<int16_t>(window->rect.bottom - window->rect.top)};
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  if (!IsWindow(window)) return FALSE;
  RECT& r = window->rect;
  // A kept size must be measured before the move below changes left and top.
  int w = (flags & SWP_NOSIZE) ? r.right - r.left : width, h = (flags & SWP_NOSIZE) ? r.bottom - r.top : height;
  if (!(flags & SWP_NOMOVE)) {
    r.left = static_cast<int16_t>(x);
    r.top = static_cast<int16_t>(y);
  }
  bool resized = w != r.right - r.left || h != r.bottom - r.top;
  r.right = static_cast<int16_t>(r.left + w);
  r.bottom = static_cast<int16_t>(r.top + h);
  if (resized && window->surface) {  // a top-level window: a surface of the new size
    Display().DestroySurface(window->surface);
    window->surface = Display().CreateSurface(window, w, h);
    InvalidateTree(window);
  }
  InvalidateRect(window, nullptr, TRUE);
  return TRUE;
}

int GetSystemMetrics(int index) {
  return index == SM_CXSCREEN ? Display().ScreenWidth() : index == SM_CYSCREEN ? Display().ScreenHeight() : 0;
}

HWND SetFocus(HWND window) {
  if (!IsWindow(window)) return nullptr;
  HWND top = TopLevelOf(window);
  HWND old = top->focus;
  if (old == window) return old;
  // Recorded before the messages go out, so a handler that looks at the top-level window finds the
  // new focus; the loser hears before the winner.
  top->focus = window;
  if (IsWindow(old)) SendMessage(old, WM_KILLFOCUS, 0, 0);
  SendMessage(window, WM_SETFOCUS, 0, 0);
  return old;
}

HWND GetFocus() {
  HWND active = ActiveModalWindow();
  return active ? active->focus : nullptr;
}

// The rectangle and the erase flag are ignored: the whole window is marked.
void InvalidateRect(HWND window, const RECT*, BOOL) {
  if (IsWindow(window)) window->needsPaint = true;
}

void InvalidateTree(HWND window) {
  window->needsPaint = true;
  for (HWND child : window->children) InvalidateTree(child);
}

// A hidden control, or one in a hidden parent, is not painted: it would leave its remnant on
// the dialog. (A dialog not shown yet paints off the screen.)
void UpdateWindow(HWND window) {
  if (!IsWindow(window) || !window->needsPaint) return;
  // The walk ends before the top-level window, whose own visibility is not asked. A skipped window
  // keeps needsPaint, so a later call can paint it once it shows.
  for (HWND w = window; w->parent; w = w->parent)
    if (!w->visible) return;
  SendMessage(window, WM_PAINT, 0, 0);
}

// Looks at direct children only and compares 16 bits, so id -1 finds a child with 0xFFFF.
HWND GetDlgItem(HWND dialog, int id) {
  if (!IsWindow(dialog)) return nullptr;
  for (HWND child : dialog->children)
    if (child->id == static_cast<WORD>(id)) return child;
  return nullptr;
}

int GetDlgCtrlID(HWND window) { return IsWindow(window) ? window->id : 0; }

void SetDlgItemText(HWND dialog, int id, LPCSTR text) { SetWindowText(GetDlgItem(dialog, id), text); }

int GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  return GetWindowText(item, buffer, size);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}

void CheckDlgButton(HWND dialog, int id, UINT check) { SendDlgItemMessage(dialog, id, BM_SETCHECK, static_cast<WPARAM>(check), 0); }

UINT IsDlgButtonChecked(HWND dialog, int id) { return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0)); }

// Division truncates toward zero, so the half is added to the magnitude and the sign put back: 5 *
// 6 / 4 gives (30 + 2) / 4 = 8, and -5 gives -8. The denominator must be positive.
int MulDivRounded(int value, int numerator, int denominator) {
  long product = static_cast<long>(value) * numerator;
  long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : -((-product + half) / denominator));
}

// A doubled ampersand is skipped as a pair, so "A && &b" gives B; a single one at the very end
// gives 0.
char MnemonicOf(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); i++) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      i++;
      continue;
    }
    return AnsiUpper(text[i + 1]);
  }
  return 0;
}
