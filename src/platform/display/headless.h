// The headless display: the user's acts from a script, what they would have seen written to a
// transcript where one is named (none otherwise: the program's own lines on standard error are
// what a log holds), and windows drawn into pixel surfaces that tests can read.
#pragma once
#include <memory>
#include <string>

#include "platform/display/driver.h"

// With a `refusal`, a dialog that would wait for the user once the script is used up ends the
// program instead: the refusal on standard error, exit code 3.
std::unique_ptr<DisplayDriver> MakeHeadlessDisplay(const std::string& scriptPath, const std::string& transcriptPath,
                                                   const std::string& refusal = "");
// The colour at x, y of a window's client area, as painted so far.
COLORREF HeadlessPixel(HWND window, int x, int y);
