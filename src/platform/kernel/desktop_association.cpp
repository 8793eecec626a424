// The desktop's archive manager: what stands in for a missing association on Linux.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/kernel/association.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/user.h"

// Answers the query for the program behind zip files by asking the desktop itself. One helper runs
// xdg-mime and reads the desktop entry's name from a pipe; the next finds that entry's file and
// takes the program from its Exec line. An empty string from either means not found and ends in
// false, with the caller's value untouched.
extern "C" char** environ;

namespace {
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
  // posix_spawnp returns an error number, not -1; any non-zero value skips the read and the wait,
  // so the answer stays empty.
  int failed = posix_spawnp(&child, "xdg-mime", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go before the read loop, or read would never see end
  // of file.
  close(out[1]);
  std::string answer;
  char chunk[256];
  for (ssize_t n; !failed && (n = read(out[0], chunk, sizeof chunk)) > 0;) answer.append(chunk, n);
  close(out[0]);
  if (!failed) waitpid(child, nullptr, 0);
  answer = answer.substr(0, answer.find('\n'));
  size_t first = answer.find_first_not_of(" \t\r"), last = answer.find_last_not_of(" \t\r");
  return first == std::string::npos ? "" : answer.substr(first, last - first + 1);
}

// The program of a desktop entry's Exec line, looked up where the desktop keeps its entries.
std::string DesktopEntryProgram(const std::string& entry) {
  // A name with a slash could lead out of the applications folders.
  if (entry.empty() || entry.find('/') != std::string::npos) return "";
  std::string folders = PlatformSetting("XDG_DATA_HOME", PlatformSetting("HOME", "") + "/.local/share") + ":" +
                        PlatformSetting("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  // The user's own folder comes first, so an entry there wins over a system one of the same name.
  for (const std::string& folder : SplitFields(folders, ':')) {
    std::vector<std::string> lines;
    ReadLines(folder + "/applications/" + entry, &lines);
    for (const std::string& line : lines)
      if (line.rfind("Exec=", 0) == 0) {
        std::vector<std::string> program = Words(line, 5, 1);
        // The first Exec line found decides, even when it yields no word; later lines and folders
        // are not tried.
        return program.empty() ? "" : program[0];
      }
  }
  return "";
}
}  // namespace

bool SystemAssociation(const char* section, const char* key, std::string* value) {
  if (lstrcmpi(section, "Extensions") != 0 || lstrcmpi(key, "zip") != 0) return false;
  std::string program = DesktopEntryProgram(DefaultZipDesktopEntry());
  if (program.empty()) return false;
  *value = program + " ^.zip";
  return true;
}
