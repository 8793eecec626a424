// GetProfileString over the INI file of the settings.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/user.h"

namespace {
// The folder is cut at 260 characters by the buffer. A non-empty setting replaces the whole path,
// not just the folder.
std::string IniPath() {
  char folder[261];
  GetWindowsDirectory(folder, sizeof folder);
  return PlatformSetting("STOWLY_WININI", std::string(folder) + "/win.ini");
}

std::string Trimmed(const std::string& text) {
  // For " a b " first is 1 and last is 3, which gives "a b"; a text of blanks alone finds neither
  // and becomes empty.
  size_t first = text.find_first_not_of(" \t\r"), last = text.find_last_not_of(" \t\r");
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The file is read afresh for each lookup, and one that cannot be opened simply yields no lines.
// The first matching key wins; without a match *value stays untouched.
bool FindValue(const char* section, const char* key, std::string* value) {
  std::vector<std::string> lines;
  ReadLines(IniPath(), &lines);
  bool inSection = false;
  for (const std::string& line : lines) {
    std::string text = Trimmed(line);
    if (text.empty() || text[0] == ';') continue;
    if (text[0] == '[') {
      size_t close = text.find(']');
      // A heading without its closing bracket ends the current section, so the keys below it
      // belong to none.
      inSection = close != std::string::npos && lstrcmpi(Trimmed(text.substr(1, close - 1)).c_str(), section) == 0;
      continue;
    }
    // Only the first equals sign divides the line: "zip=a=b" has the value "a=b".
    size_t equals = text.find('=');
    if (inSection && equals != std::string::npos && lstrcmpi(Trimmed(text.substr(0, equals)).c_str(), key) == 0) {
      *value = Trimmed(text.substr(equals + 1));
      return true;
    }
  }
  return false;
}
extern "C" char** environ;

// What `xdg-mime query default application/zip` prints: the desktop entry of the archive manager.
std::string DefaultZipDesktopEntry() {
  int out[2];
  if (pipe(out) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {const_cast<char*>("xdg-mime"), const_cast<char*>("query"), const_cast<char*>("default"),
                  const_cast<char*>("application/zip"), nullptr};
  pid_t child;
  int failed = posix_spawnp(&child, "xdg-mime", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go before the reading starts, or read would never
  // report the end of the output.
  close(out[1]);
  std::string answer;
  char chunk[256];
  for (ssize_t n; !failed && (n = read(out[0], chunk, sizeof chunk)) > 0;) answer.append(chunk, n);
  close(out[0]);
  // Waiting comes after the reading: a child blocked on a full pipe would never exit. Without the
  // wait it would stay behind as a zombie.
  if (!failed) waitpid(child, nullptr, 0);
  return Trimmed(answer.substr(0, answer.find('\n')));
}

// The program of a desktop entry's Exec line, looked up where the desktop keeps its entries.
std::string DesktopEntryProgram(const std::string& entry) {
  // A name with a slash could lead out of the applications folders.
  if (entry.empty() || entry.find('/') != std::string::npos) return "";
  std::string folders = PlatformSetting("XDG_DATA_HOME", PlatformSetting("HOME", "") + "/.local/share") + ":" +
                        PlatformSetting("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  // The user's own folder comes first, so its entry overrides one of the same name in the system's
  // folders.
  for (const std::string& folder : SplitFields(folders, ':')) {
    std::vector<std::string> lines;
    ReadLines(folder + "/applications/" + entry, &lines);
    for (const std::string& line : lines)
      if (line.rfind("Exec=", 0) == 0) {
        // Word search starts at 5, behind "Exec=", so "Exec=tool %U" gives "tool". The first Exec
        // line found settles the answer, even an empty one.
        std::vector<std::string> program = Words(line, 5, 1);
        return program.empty() ? "" : program[0];
      }
  }
  return "";
}

// The desktop's archive manager stands in for a missing association, in the INI form.
bool DesktopAssociation(const char* section, const char* key, std::string* value) {
  // Checked first, so that no other missing key starts a process.
  if (lstrcmpi(section, "Extensions") != 0 || lstrcmpi(key, "zip") != 0) return false;
  std::string program = DesktopEntryProgram(DefaultZipDesktopEntry());
  if (program.empty()) return false;
  *value = program + " ^.zip";
  return true;
}
}  // namespace

// The INI file is asked first, then the desktop, then the default, where null counts as empty. The
// result is the length without the terminator: "abcdef" into a size of 4 leaves "abc" and returns
// 3.
int GetProfileString(const char* section, const char* key, const char* defaultValue, char* buffer, int size) {
  std::string value;
  if (!FindValue(section, key, &value) && !DesktopAssociation(section, key, &value)) value = defaultValue ? defaultValue : "";
  // Has to precede the cast below, which would turn a size of 0 into a huge limit. The buffer is
  // not touched.
  if (size <= 0) return 0;
  size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, value.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}
