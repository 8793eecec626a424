/*
 * Opens the ncurses screen by trying TERM's entry, then vt100, then an entry written to a
 * temporary folder, and stops at the first that newterm accepts. The separate cursor question
 * reads TERM's entry alone and leaves no terminal loaded behind it.
 */
#include "platform/display/terminal_type.h"

#include <ncursesw/term.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/settings.h"

extern const unsigned char BuiltInTerminfo[];
extern const size_t BuiltInTerminfoSize;

namespace {
constexpr char BuiltInType[] = "stowly-ansi";

SCREEN* Open(const char* type) { return newterm(type, stdout, stdin); }

bool WriteFile(const std::string& path, const unsigned char* bytes, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = std::fwrite(bytes, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// ncurses reads the built-in entry from a private terminfo folder that lives only while it does.
SCREEN* OpenBuiltIn() {
  std::string folder = PlatformSetting("TMPDIR", "/tmp") + "/stowly-terminfo-XXXXXX";
  if (!mkdtemp(&folder[0])) return nullptr;
  // terminfo files an entry under its first letter, here s/stowly-ansi.
  std::string letter = folder + "/" + BuiltInType[0], entry = letter + "/" + BuiltInType;
  const char* previous = std::getenv("TERMINFO");
  // Copied, because setenv may invalidate the pointer getenv returned.
  std::string kept = previous ? previous : "";
  SCREEN* screen = nullptr;
  if (mkdir(letter.c_str(), 0700) == 0 && WriteFile(entry, BuiltInTerminfo, BuiltInTerminfoSize)) {
    setenv("TERMINFO", folder.c_str(), 1);
    screen = Open(BuiltInType);
    if (previous) setenv("TERMINFO", kept.c_str(), 1);
    else unsetenv("TERMINFO");
  }
  // newterm has loaded the entry by now; removing something never created just fails.
  unlink(entry.c_str());
  rmdir(letter.c_str());
  rmdir(folder.c_str());
  return screen;
}
}  // namespace

// TERM's own entry decides; where it has none, the fallbacks can.
bool TerminalPlacesCursor() {
  std::string type = PlatformSetting("TERM");
  int error;
  // With an error pointer, setupterm returns on failure instead of ending the program.
  if (type.empty() || setupterm(const_cast<char*>(type.c_str()), STDOUT_FILENO, &error) != OK) return true;
  char* cup = tigetstr(const_cast<char*>("cup"));
  // tigetstr gives null for an absent capability and -1 for a name that is no string capability.
  bool places = cup && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return places;
}

SCREEN* OpenTerminalScreen() {
  std::string type = PlatformSetting("TERM");
  SCREEN* screen = type.empty() ? nullptr : Open(type.c_str());
  if (!screen) screen = Open("vt100");
  if (!screen) screen = OpenBuiltIn();
  return screen;
}
