// The headless display: the user's acts from a script, what they would have seen written to a
// transcript, and windows drawn into pixel surfaces that tests can read.
#pragma once
#include <memory>
#include <string>

#include "platform/display/driver.h"

std::unique_ptr<DisplayDriver> MakeHeadlessDisplay(const std::string& scriptPath, const std::string& transcriptPath);
// The colour at x, y of a window's client area, as painted so far.
COLORREF HeadlessPixel(HWND window, int x, int y);
