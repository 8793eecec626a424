/*
 * Supplies the program's messages, timers and clock, and runs the modal loop on top of them.
 * PeekMessage hands out queued messages first, then a due timer, then a window that needs
 * painting; RunModalLoop takes them from there, drops input meant for other windows and dispatches
 * the rest. The queue, the timer list, the modal stack and the clock are shared by the whole file.
 * With the virtual clock, time moves only when the program looks for messages or waits.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/settings.h"
#include "platform/user/window_manager.h"

namespace {
struct Timer {
  HWND window;
  UINT id;
  DWORD interval;
  DWORD due;
};

std::deque<MSG> queue;
std::vector<Timer> timers;
std::vector<HWND> modalStack;
bool shiftDown;
DWORD virtualNow;
HCURSOR currentCursor;
struct {
  HWND target;
  LPARAM point;
  DWORD time;
} lastPress;  // the first button's last press that may begin a double click


// One millisecond per look lets a program that polls in a loop see the virtual time move.
void TickOnLook() {
  if (ClockIsVirtual()) virtualNow++;
}

bool TakeDueTimer(MSG* message) {
  // The signed difference below survives the wrap of the 32-bit clock: due 0xFFFFFFF0 at now 0x10
  // gives 32, so the timer is due.
  DWORD now = CurrentTime();
  for (Timer& t : timers)
    if (static_cast<int32_t>(now - t.due) >= 0) {
      // Counts from now, not from the missed time, so a late timer fires once, not in a burst:
      // interval 100, due 500, taken at 730, next at 830.
      t.due = now + t.interval;
      *message = {t.window, WM_TIMER, static_cast<WPARAM>(t.id), 0, now, {}};
      return true;
    }
  return false;
}

HWND FindWindowToPaint(HWND window) {
  if (!window->visible) return nullptr;
  // A parent comes before its children, so its background does not cover them.
  if (window->needsPaint) return window;
  for (HWND child : window->children)
    if (HWND found = FindWindowToPaint(child)) return found;
  return nullptr;
}

bool TakePaint(MSG* message) {
  for (auto it = modalStack.rbegin(); it != modalStack.rend(); ++it)
    if (HWND window = FindWindowToPaint(*it)) {
      *message = {window, WM_PAINT, 0, 0, CurrentTime(), {}};
      return true;
    }
  return false;
}
}  // namespace

bool ClockIsVirtual() {
  static const bool isVirtual = PlatformSetting("STOWLY_CLOCK") == "virtual";
  return isVirtual;
}

DWORD CurrentTime() {
  if (ClockIsVirtual()) return virtualNow;
  // Set on the first call, so the count starts near 0.
  static const auto start = std::chrono::steady_clock::now();
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

DWORD GetTickCount() { return CurrentTime(); }

// Gives -1 with no timers and 0 for one that is overdue.
long MillisecondsToNextTimer() {
  if (timers.empty()) return -1;
  DWORD now = CurrentTime();
  long soonest = -1;
  for (const Timer& t : timers) {
    long wait = std::max<long>(0, static_cast<int32_t>(t.due - now));
    if (soonest < 0 || wait < soonest) soonest = wait;
  }
  return soonest;
}

// Waiting with the virtual clock lets the time pass at once.
void AdvanceClockTo(long milliseconds) {
  if (ClockIsVirtual() && milliseconds > 0) virtualNow += static_cast<DWORD>(milliseconds);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window && !IsWindow(window)) return FALSE;
  queue.push_back({window, message, wParam, lParam, CurrentTime(), {}});
  return TRUE;
}

BOOL PeekMessage(MSG* message, HWND, UINT, UINT, UINT remove) {
  TickOnLook();
  // The user acts only on what the program has taken in so far.
  if (queue.empty()) Display().Look();
  // Tested again because looking at the display may have queued input.
  if (!queue.empty()) {
    *message = queue.front();
    if (remove & PM_REMOVE) queue.pop_front();
    return TRUE;
  }
  return TakeDueTimer(message) || TakePaint(message);
}

BOOL TranslateMessage(const MSG* message) {
  if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN) return FALSE;
  WPARAM key = message->wParam;
  char c = 0;
  // The A key alone gives 'a', with Shift 'A'. Only letters and the five keys below become
  // characters.
  if (key >= 'A' && key <= 'Z') c = static_cast<char>(shiftDown ? key : key + ('a' - 'A'));
  else if (key == VK_SPACE || key == VK_RETURN || key == VK_ESCAPE || key == VK_BACK || key == VK_TAB) c = static_cast<char>(key);
  if (!c) return FALSE;
  // Bit 31 of a character's lParam is set only for a key release; a press leaves it clear.
  UINT charMessage = message->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  // Goes to the front so that the character is handled before messages already waiting, which
  // keeps typed keys in order.
  queue.push_front({message->hwnd, charMessage, static_cast<WPARAM>(static_cast<unsigned char>(c)), message->lParam,
                    message->time, {}});
  return TRUE;
}

LRESULT DispatchMessage(const MSG* message) {
  if (message->message != WM_PAINT) return SendMessage(message->hwnd, message->message, message->wParam, message->lParam);
  // The window may have been destroyed or painted since the message was taken.
  if (!IsWindow(message->hwnd) || !message->hwnd->needsPaint) return 0;
  LRESULT result = SendMessage(message->hwnd, WM_PAINT, 0, 0);
  // A window that paints without validating itself must not be asked again and again.
  if (IsWindow(message->hwnd)) message->hwnd->needsPaint = false;
  return result;
}

UINT SetTimer(HWND window, UINT id, UINT milliseconds, void*) {
  if (!IsWindow(window) || id == 0) return 0;
  for (Timer& t : timers)
    if (t.window == window && t.id == id) {
      // Setting a timer that exists restarts it with the new interval and adds no second one.
      t.interval = milliseconds;
      t.due = CurrentTime() + milliseconds;
      return id;
    }
  timers.push_back({window, id, milliseconds, CurrentTime() + milliseconds});
  return id;
}

BOOL KillTimer(HWND window, UINT id) {
  auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == window && t.id == id; });
  if (it == timers.end()) return FALSE;
  timers.erase(it);
  return TRUE;
}

void RemoveTimersOf(HWND window) {
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == window; }), timers.end());
}

void RemoveMessagesOf(HWND window) {
  // A later window could get the same address and have its first press taken for a second one.
  if (lastPress.target == window) lastPress.target = nullptr;
  queue.erase(std::remove_if(queue.begin(), queue.end(), [&](const MSG& m) { return m.hwnd == window; }), queue.end());
}

UINT ButtonDownMessage(HWND target, LPARAM point) {
  DWORD now = CurrentTime();
  // At an average width of 8 the pointer may move up to 3 pixels each way; at a width of 1 near is
  // 1, so it may not move at all.
  int near = std::max(1, target->font.averageWidth / 2), dx = static_cast<int16_t>(LOWORD(point)) - static_cast<int16_t>(LOWORD(lastPress.point)),
      dy = static_cast<int16_t>(HIWORD(point)) - static_cast<int16_t>(HIWORD(lastPress.point));
  bool second = target == lastPress.target && now - lastPress.time <= DoubleClickTime && std::abs(dx) < near && std::abs(dy) < near &&
                target->windowClass && (target->windowClass->style & CS_DBLCLKS);
  // A double click ends the count: the press after it is a first one again.
  lastPress = {second ? nullptr : target, point, now};
  return second ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
}

int16_t GetKeyState(int virtualKey) { return virtualKey == VK_SHIFT && shiftDown ? static_cast<int16_t>(0x8000) : 0; }
void SetShiftState(bool down) { shiftDown = down; }

// The name's own pointer serves as the handle, which lets SetCursor recognise IDC_WAIT by
// comparing pointers.
HCURSOR LoadCursor(HINSTANCE, LPCSTR name) { return const_cast<char*>(name); }

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = currentCursor;
  if (cursor != old) Display().SetCursorShape(cursor == static_cast<HCURSOR>(const_cast<char*>(IDC_WAIT)));
  currentCursor = cursor;
  return old;
}

HWND ActiveModalWindow() { return modalStack.empty() ? nullptr : modalStack.back(); }
const std::vector<HWND>& ModalWindows() { return modalStack; }
void PushModal(HWND window) { modalStack.push_back(window); }
void PopModal(HWND window) { modalStack.erase(std::remove(modalStack.begin(), modalStack.end(), window), modalStack.end()); }

void RunModalLoop(HWND window) {
  // A handler may destroy the window, so it is checked before its flag is read.
  while (IsWindow(window) && !window->ended) {
    MSG message;
    if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
      long toTimer = MillisecondsToNextTimer();
      Display().Wait(window, toTimer);
      // The virtual clock jumps to the next timer only if the wait brought no message.
      if (queue.empty() && toTimer >= 0) AdvanceClockTo(MillisecondsToNextTimer());
      continue;
    }
    HWND top = message.hwnd ? TopLevelOf(message.hwnd) : nullptr;
    if (top == window && HandleDialogKeys(window, message)) continue;
    // Input for windows under the modal one is not theirs to have.
    bool isInput = message.message >= WM_KEYDOWN && message.message <= WM_SYSCHAR;
    bool isMouse = message.message >= WM_MOUSEMOVE && message.message <= WM_RBUTTONUP;
    // Timers and paints for the windows below still go through.
    if ((isInput || isMouse) && top != window) continue;
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
}
