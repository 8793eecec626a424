#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/display/driver.h"
#include "platform/display/headless.h"
#include "platform/display/terminal.h"

namespace {
std::unique_ptr<DisplayDriver> current;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::unique_ptr<DisplayDriver> StartHeadless() {
  std::string script = Setting("STOWLY_SCRIPT");
  if (!script.empty() && !std::ifstream(script)) {
    std::fprintf(stderr, "stowly: the script %s cannot be read\n", script.c_str());
    return nullptr;
  }
  return MakeHeadlessDisplay(script, Setting("STOWLY_TRANSCRIPT"));
}
}  // namespace

DisplayDriver& Display() {
  if (!current) current = StartHeadless();
  if (!current) std::exit(3);
  return *current;
}

void SetDisplayForTests(std::unique_ptr<DisplayDriver> driver) { current = std::move(driver); }

// The display asked for, else the terminal when standard input and output are one, else none
// (headless). No X11 display is built yet.
bool StartDisplay() {
  std::string asked = Setting("STOWLY_DISPLAY");
  std::string why;
  if (asked == "terminal" || (asked.empty() && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))) {
    current = MakeTerminalDisplay(Setting("STOWLY_TRANSCRIPT"), &why);
    if (current || asked.empty()) return current || (current = StartHeadless());
  } else if (asked.empty() || asked == "headless") {
    current = StartHeadless();
    return current != nullptr;
  } else {
    why = "it is not built here";
  }
  std::fprintf(stderr, "stowly: the display \"%s\" cannot be started: %s\n", asked.c_str(), why.c_str());
  return false;
}
