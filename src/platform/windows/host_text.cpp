// What the platform's text does the host's way on Windows: file names in UTF-16, and command
// lines as the C runtime splits them.
#include <cstdio>
#include <cstdlib>

#include "platform/settings.h"
#include "platform/text.h"
#include "platform/windows/system/files.h"
#include "platform/windows/utf16.h"

// "/dev/null" is the null device on every host.
std::FILE* OpenHostFile(const std::string& path, const char* mode) {
  std::wstring wideMode = Utf16Of(mode);
  if (path == "/dev/null") return _wfopen(L"NUL", wideMode.c_str());
  if (wideMode.find(L'b') == std::wstring::npos) wideMode += L'b';
  return _wfopen(Utf16Of(path).c_str(), wideMode.c_str());
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The program's name: up to the first blank, or between double quotes, backslashes as they are.
size_t TakeProgram(const std::string& line, size_t at, std::string* word, bool* open) {
  if (line[at] != '"') {
    while (at < line.size() && !IsBlank(line[at])) *word += line[at++];
    return at;
  }
  size_t close = line.find('"', at + 1);
  *open = close == std::string::npos;
  if (*open) close = line.size();
  word->append(line, at + 1, close - at - 1);
  return *open ? close : close + 1;
}

// One argument from `at`: backslashes count only before a double quote.
size_t TakeArgument(const std::string& line, size_t at, std::string* word, bool* open) {
  bool quoted = false;
  while (at < line.size() && (quoted || !IsBlank(line[at]))) {
    size_t backslashes = 0;
    while (at < line.size() && line[at] == '\\') backslashes++, at++;
    if (at < line.size() && line[at] == '"') {
      word->append(backslashes / 2, '\\');
      if (backslashes % 2) {
        *word += '"';
      } else if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
        *word += '"';  // "" within quotes is one quote
        at++;
      } else {
        quoted = !quoted;
      }
      at++;
    } else {
      word->append(backslashes, '\\');
      if (at < line.size() && (quoted || !IsBlank(line[at]))) *word += line[at++];
    }
  }
  *open = quoted;
  return at;
}
}  // namespace

bool SplitCommandLine(const std::string& line, std::vector<std::string>* words) {
  words->clear();
  bool open = false;
  for (size_t at = 0; at < line.size();) {
    if (IsBlank(line[at])) {
      at++;
      continue;
    }
    words->emplace_back();
    at = words->size() == 1 ? TakeProgram(line, at, &words->back(), &open) : TakeArgument(line, at, &words->back(), &open);
    if (open) return false;
  }
  return true;
}

// Backslashes before a closing quote are doubled, so that they stay backslashes.
std::string QuotedWord(const std::string& text) {
  if (!text.empty() && text.find_first_of(" \t\"") == std::string::npos) return text;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : text) {
    if (c == '"') quoted.append(backslashes + 1, '\\');
    backslashes = c == '\\' ? backslashes + 1 : 0;
    quoted += c;
  }
  return quoted.append(backslashes, '\\') + '"';
}

namespace {
bool IsAbsolute(const std::string& folder) {
  bool drive = folder.size() >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/');
  return drive || folder.rfind("\\\\", 0) == 0;
}
}  // namespace

std::string FindOnPath(const std::string& program, int, bool relativeFoldersToo) {
  for (const std::string& folder : SplitFields(PlatformSetting("PATH"), ';')) {
    if (!relativeFoldersToo && !IsAbsolute(folder)) continue;
    std::string candidate = (folder.empty() ? "." : folder) + "\\" + program;
    std::wstring full = sys::FullPath(Utf16Of(candidate));
    if (!full.empty() && sys::KindAt(sys::At{nullptr, full}, true) == sys::Kind::File) return candidate;
  }
  return "";
}
