// The Win32 side of USER and GDI: the system's windows, dialogs, message boxes, messages,
// timers and painting, declared without <windows.h>. Windows, device contexts and objects are
// the system's handles; the procedures of the Win16-shaped side are called back through relays,
// which give them the messages in their own widths.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sys {
using Window = void*;
using Context = void*;
using Object = void*;

// A procedure of the Win16 side called with a message of the system's: a dialog's answers TRUE
// where it handled the message.
using Relay = intptr_t (*)(void* procedure, Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void SetRelays(Relay dialogs, Relay windows);

// Whether the desktop is one a user sees (not that of a service, nor a system without a
// screen); the common controls of today's look are set up on the way.
bool DesktopUsable();

// A modal dialog from a template in the system's form (DLGTEMPLATEEX); -1 where none was made.
intptr_t RunDialog(const std::vector<uint8_t>& dialogTemplate, Window owner, void* procedure);
void EndDialog(Window dialog, intptr_t result);
Window DialogItem(Window dialog, int id);
bool RegisterWindowClass(const std::wstring& name, void* procedure, uint32_t style, int windowExtra);
// The system's default for a message a relayed procedure passes on: with the message's own
// parameters where it is the one being relayed.
intptr_t DefaultProcedure(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);

std::wstring ClassNameOf(Window window);
intptr_t Send(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool Post(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void SetText(Window window, const std::wstring& text);
std::wstring TextOf(Window window);
Window Parent(Window window);
Window LastActivePopup(Window window);
bool Show(Window window, int command);
bool Visible(Window window);
bool Enable(Window window, bool enable);
uint16_t WordOf(Window window, int index);
uint16_t SetWord(Window window, int index, uint16_t value);

struct Rect {
  int left, top, right, bottom;
};
Rect WindowRect(Window window);
Rect ClientRect(Window window);
bool SetPosition(Window window, int x, int y, int width, int height, uint32_t flags);
int Metric(int index);
void Invalidate(Window window, const Rect* rect, bool erase);
void Update(Window window);
void CheckButton(Window dialog, int id, uint32_t state);
uint32_t ButtonChecked(Window dialog, int id);
int ShowMessageBox(Window owner, const std::wstring& text, const std::wstring& caption, uint32_t style);

struct Message {
  Window window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  uint32_t time;
  int x, y;
};
// The message looked at last is the one TranslatePeeked and DispatchPeeked hand on.
bool Peek(Message* message, bool remove);
void TranslatePeeked();
intptr_t DispatchPeeked();
uintptr_t SetTimer(Window window, uintptr_t id, uint32_t milliseconds);
bool KillTimer(Window window, uintptr_t id);
int16_t KeyState(int key);
void* SystemCursor(int id);
void* SetCursor(void* cursor);

// GDI.
Context BeginPaint(Window window, Rect* area, bool* erase);
void EndPaint(Window window);
Context DisplayContext();
void DeleteContext(Context context);
int Capability(Context context, int index);
// The system's scalable dialog font, by the name dialog templates give it.
const std::wstring& DialogFontFace();
Object MakeFont(int height, int width, int weight, bool italic, bool underline, const std::wstring& face);
Object Select(Context context, Object object);
bool DeleteObject(Object object);
uint32_t SystemColour(int index);
uint32_t SetBackground(Context context, uint32_t colour);
uint32_t SetForeground(Context context, uint32_t colour);
uint32_t SetAlignment(Context context, uint32_t alignment);
void TextExtent(Context context, const std::wstring& text, int* width, int* height);
bool PutText(Context context, int x, int y, uint32_t options, const Rect* clip, const std::wstring& text);
void Fill(Context context, const Rect& rect, uint32_t colour);
}  // namespace sys
