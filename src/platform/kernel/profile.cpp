// GetProfileString over the INI file of the settings, and the system's file associations.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel.h"
#include "platform/kernel/association.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/user.h"

namespace {
// The Windows folder only supplies the fallback: a non-empty STOWLY_WININI names the whole file,
// not a folder.
std::string IniPath() {
  char folder[261];
  GetWindowsDirectory(folder, sizeof folder);
  return PlatformSetting("STOWLY_WININI", std::string(folder) + "/win.ini");
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r"), last = text.find_last_not_of(" \t\r");
  // Blank text must not reach substr, which throws when the start is npos.
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

bool FindValue(const char* section, const char* key, std::string* value) {
  std::vector<std::string> lines;
  // A file that cannot be opened leaves no lines, so the search ends in false.
  ReadLines(IniPath(), &lines);
  bool inSection = false;
  for (const std::string& line : lines) {
    std::string text = Trimmed(line);
    if (text.empty() || text[0] == ';') continue;
    if (text[0] == '[') {
      size_t close = text.find(']');
      // For "[Ports]" close is 6 and substr(1, 5) gives "Ports"; a heading without its bracket
      // still ends the section before it.
      inSection = close != std::string::npos && lstrcmpi(Trimmed(text.substr(1, close - 1)).c_str(), section) == 0;
      continue;
    }
    size_t equals = text.find('=');
    if (inSection && equals != std::string::npos && lstrcmpi(Trimmed(text.substr(0, equals)).c_str(), key) == 0) {
      *value = Trimmed(text.substr(equals + 1));
      // The first match wins, and "key=" counts as found with an empty value, so the default does
      // not replace it.
      return true;
    }
  }
  return false;
}
}  // namespace

int GetProfileString(const char* section, const char* key, const char* defaultValue, char* buffer, int size) {
  std::string value;
  if (!FindValue(section, key, &value) && !SystemAssociation(section, key, &value)) value = defaultValue ? defaultValue : "";
  if (size <= 0) return 0;
  // One byte is kept for the NUL: size 4 and "abcdef" store "abc" and return 3.
  size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, value.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}
