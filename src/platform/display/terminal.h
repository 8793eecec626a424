// The terminal display: the dialogs in character cells with ncurses, one cell being 4 x 8
// dialog units.
#pragma once
#include <memory>
#include <string>

#include "platform/display/driver.h"

// False for a terminal that cannot place the cursor (dumb, or a description without "cup"):
// no dialog can be drawn on it.
bool TerminalPlacesCursor();
// None, with the reason, when the terminal cannot be started.
std::unique_ptr<DisplayDriver> MakeTerminalDisplay(const std::string& transcriptPath, std::string* why);
