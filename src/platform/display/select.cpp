#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/display/driver.h"
#include "platform/display/headless.h"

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

// Only the headless driver is built so far: asking for another is an error, and the choice by
// the environment falls back to it.
bool StartDisplay() {
  std::string asked = Setting("STOWLY_DISPLAY");
  if (!asked.empty() && asked != "headless") {
    std::fprintf(stderr, "stowly: the display \"%s\" cannot be started here\n", asked.c_str());
    return false;
  }
  current = StartHeadless();
  return current != nullptr;
}
