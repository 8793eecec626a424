/*
 * Holds the one display driver the program draws with. When nothing is installed, the first
 * Display() starts the headless driver from the settings, and a script that cannot be opened ends
 * the program there with exit code 3. A driver handed in later replaces the one held and destroys
 * it.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/display/driver.h"
#include "platform/display/headless.h"
#include "platform/display/start.h"
#include "platform/language.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace {
std::unique_ptr<DisplayDriver> current;
}  // namespace

std::unique_ptr<DisplayDriver> StartHeadless() {
  std::string script = PlatformSetting("STOWLY_SCRIPT");
  // Opened and closed at once, only to learn whether it can be read; an empty setting skips the
  // test and is no error.
  std::FILE* readable = script.empty() ? nullptr : OpenHostFile(script, "r");
  if (readable) std::fclose(readable);
  if (!script.empty() && !readable) {
    std::fprintf(stderr, "stowly-sfx: %s\n", InterfaceFormatted(InterfaceText::ScriptUnreadable, script.c_str()).c_str());
    return nullptr;
  }
  return MakeHeadlessDisplay(script, PlatformSetting("STOWLY_TRANSCRIPT"));
}

bool RefuseDisplay(const std::string& asked, const std::string& why) {
  std::fprintf(stderr, "stowly-sfx: %s\n", InterfaceFormatted(InterfaceText::DisplayCannotStart, asked.c_str(), why.c_str()).c_str());
  return false;
}

void UseDisplay(std::unique_ptr<DisplayDriver> driver) { current = std::move(driver); }

bool DisplayStarted() { return current != nullptr; }

DisplayDriver& Display() {
  if (!current) current = StartHeadless();
  if (!current) std::exit(3);
  return *current;
}

void SetDisplayForTests(std::unique_ptr<DisplayDriver> driver) { current = std::move(driver); }

void StopDisplay() { current.reset(); }

bool DisplayRunning() { return current != nullptr; }
