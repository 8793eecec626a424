// A display for the harnesses: nobody answers (a box takes its default button, a dialog ends as
// Escape), nothing is drawn, and what a user would have seen is kept as lines in memory.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/display/driver.h"

class RecordingDisplay : public DisplayDriver {
 public:
  int LogPixelsY() const override { return 96; }
  int ScreenWidth() const override { return 1024; }
  int ScreenHeight() const override { return 768; }
  bool UserPresent() const override { return false; }
  FontMetrics Font(const std::string&, int) const override { return {6, 13}; }
  int TextWidth(const FontMetrics&, const std::string& ansi) const override { return 6 * static_cast<int>(ansi.size()); }
  Surface* CreateSurface(HWND, int, int) override;
  void DestroySurface(Surface*) override {}
  void Fill(Surface*, const RECT&, COLORREF) override {}
  void Frame(Surface*, const RECT&, COLORREF, const RECT&) override {}
  void Text(Surface*, const FontMetrics&, int, int, const std::string&, COLORREF, const RECT&) override {}
  void Flush(Surface*) override {}
  void SetCursorShape(bool) override {}
  void Look() override {}
  void Wait(HWND active, long millisecondsToTimer) override;
  void Note(const std::string& utf8Line) override;

  // The lines since the last call: boxes, dialogs, status lines, started commands. The meter's
  // lines depend on time and are left out; `meterShown` tells whether it was shown, hiding the
  // status line for a while.
  std::vector<std::string> TakeLines(bool* meterShown);

 private:
  std::vector<std::string> lines_;
  bool meterShown_ = false;
};

// Installs a recording display as the program's and returns it.
RecordingDisplay& InstallRecordingDisplay();
