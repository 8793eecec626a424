/*
 * Answers each wait at once by posting a command to the active window, and gathers noted lines
 * until TakeLines hands them over and starts afresh.
 */
#include "recording_display.h"

#include <utility>

#include "platform/user/window_manager.h"

Surface* RecordingDisplay::CreateSurface(HWND, int, int) {
  // Never drawn into: any address that is not null will do.
  static char nothing;
  return reinterpret_cast<Surface*>(&nothing);
}

void RecordingDisplay::Wait(HWND active, long) {
  WPARAM answer = active->kind == WindowKind::MessageBox ? active->defaultId : static_cast<WPARAM>(IDCANCEL);
  PostMessage(active, WM_COMMAND, answer, 0);
}

void RecordingDisplay::Note(const std::string& utf8Line) {
  if (utf8Line.rfind("meter", 0) == 0) {
    // Stays set until the lines are taken, even if the meter is hidden again.
    meterShown_ |= utf8Line == "meter shown";
    return;
  }
  lines_.push_back(utf8Line);
}

std::vector<std::string> RecordingDisplay::TakeLines(bool* meterShown) {
  *meterShown = std::exchange(meterShown_, false);
  return std::exchange(lines_, {});
}

RecordingDisplay& InstallRecordingDisplay() {
  auto display = std::make_unique<RecordingDisplay>();
  // Taken before the move, which leaves `display` null while the object lives on.
  RecordingDisplay& installed = *display;
  SetDisplayForTests(std::move(display));
  return installed;
}
