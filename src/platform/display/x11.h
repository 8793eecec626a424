// The X11 display: one window per dialog, text with Xft. libX11 and libXft are loaded when
// the display starts, so that a system without them only lacks this display.
#pragma once
#include <memory>
#include <string>

#include "platform/display/driver.h"

std::unique_ptr<DisplayDriver> MakeX11Display(const std::string& transcriptPath, std::string* why);
