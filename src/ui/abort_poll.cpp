// The message pump of a run: repaints and timers go on, a key or click asks whether to stop.
#include "extract/run_hooks.h"

#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/stub_state.h"
#include "extract/workers.h"
#include "platform/user.h"

namespace {
enum class Verdict { Dispatch, KeepWaitCursor, Drop, Ask };

Verdict Classify(const MSG& m) {
  switch (m.message) {
    // These are not dispatched, so no window gets the chance to put its own cursor in place of the
    // wait cursor.
    case WM_SETCURSOR:
    case WM_NCMOUSEMOVE:
    case WM_MOUSEMOVE: return Verdict::KeepWaitCursor;
    case WM_VKEYTOITEM:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: return Verdict::Ask;
    // Bit 31 of lParam is set for a key being released; other characters are dropped.
    case WM_CHAR: return (m.lParam & 0x80000000) ? Verdict::Ask : Verdict::Drop;
    default: return Verdict::Dispatch;
  }
}

// The first test keeps messages without a window from matching a null MainDialog.
bool AimedAtTheDialog(HWND window) { return window && (window == MainDialog || GetParent(window) == MainDialog); }
}  // namespace

// Works through the queue without waiting. It returns straight after the question, whatever the
// answer, and leaves further messages to the next call.
bool PollForAbort() {
  MSG message;
  while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
    switch (Classify(message)) {
      case Verdict::Dispatch:
        TranslateMessage(&message);
        DispatchMessage(&message);
        break;
      case Verdict::KeepWaitCursor: SetCursor(WaitCursor); break;
      case Verdict::Drop: break;
      case Verdict::Ask: {
        if (!AimedAtTheDialog(message.hwnd)) break;
        // The workers stand still while the question is open and go on after either answer.
        HoldWorkers();
        // "No" is the default button, so a stray Enter does not stop the run.
        bool stop = MessageBox(MainDialog, CatalogueText(TextId::AbortQuestion), MessageBoxCaption,
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
        ReleaseWorkers();
        return stop;
      }
    }
  }
  return false;
}
