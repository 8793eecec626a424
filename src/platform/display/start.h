// How the host's choice of display (StartDisplay) starts the one it chose.
#pragma once
#include <memory>
#include <string>

#include "platform/display/driver.h"

// The headless display with STOWLY_SCRIPT and STOWLY_TRANSCRIPT; nullptr (with a message on
// standard error) where the script cannot be read.
std::unique_ptr<DisplayDriver> StartHeadless();
void UseDisplay(std::unique_ptr<DisplayDriver> driver);
bool DisplayStarted();
// A message on standard error that the display asked for cannot start; false.
bool RefuseDisplay(const std::string& asked, const std::string& why);
