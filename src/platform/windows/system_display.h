// Windows: the display of the system's own windows, through which USER and GDI go to the
// system; the stand-in's windows serve the headless display.
#pragma once
#include <memory>
#include <string>

#include "platform/display/driver.h"

// The system's windows are in use: the Win16 calls of USER and GDI go to them.
bool SystemWindows();
// The system's windows call the program's procedures through USER's relays (user.cpp).
void RelaySystemMessages();
// nullptr where the desktop is none a user sees (that of a service), with the reason in `why`.
std::unique_ptr<DisplayDriver> MakeSystemDisplay(const std::string& transcriptPath, std::string* why);
