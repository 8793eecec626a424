// What the platform's text does the host's way: file names and command lines.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"

// Opens files by their path unchanged, splits command lines into words, quotes words and searches
// PATH. The splitter knows a POSIX shell's quotes and backslashes but expands nothing, so a $
// stays a plain character. QuotedWord escapes what TakeDoubleQuoted unescapes, so a quoted word
// comes back as it was.
std::FILE* OpenHostFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A part in double quotation marks from `at` (behind the opening mark) into `word`; the
// position behind the closing mark, or npos when there is none.
size_t TakeDoubleQuoted(const std::string& line, size_t at, std::string* word) {
  for (; at < line.size(); at++) {
    char c = line[at];
    if (c == '"') return at + 1;
    // Within double quotes a backslash escapes only these characters; before others it stays, so
    // "a\b" keeps all three.
    if (c == '\\' && at + 1 < line.size() && std::strchr("$`\"\\\n", line[at + 1])) {
      if (line[++at] != '\n') *word += line[at];
      continue;
    }
    *word += c;
  }
  return std::string::npos;
}
}  // namespace

bool SplitCommandLine(const std::string& line, std::vector<std::string>* words) {
  words->clear();
  bool inWord = false;
  for (size_t at = 0; at < line.size();) {
    char c = line[at];
    if (IsBlank(c)) {
      inWord = false;
      at++;
      continue;
    }
    // A quotation mark starts a word too, so '' gives an empty argument instead of none.
    if (!inWord) words->emplace_back();
    inWord = true;
    std::string& word = words->back();
    // A backslash at the very end of the line escapes nothing and is kept as a character below.
    if (c == '\\' && at + 1 < line.size()) {
      at += 2;
      if (line[at - 1] != '\n') {
        word += line[at - 1];
      } else if (word.empty()) {  // a line continued between words
        words->pop_back();
        inWord = false;
      }
    } else if (c == '\'') {
      size_t close = line.find('\'', at + 1);
      if (close == std::string::npos) return false;
      // For 'a b' at position 0 the closing mark is at 4, so 3 characters are taken, backslashes
      // included.
      word.append(line, at + 1, close - at - 1);
      at = close + 1;
    } else if (c == '"') {
      at = TakeDoubleQuoted(line, at + 1, &word);
      // On an unclosed quote the words split so far stay in the list; only the result tells of the
      // failure.
      if (at == std::string::npos) return false;
    } else {
      word += c;
      at++;
    }
  }
  return true;
}

std::string QuotedWord(const std::string& text) {
  if (!text.empty() && text.find_first_of(" \t\n'\"\\") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (std::strchr("$`\"\\", c)) quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

std::string FindOnPath(const std::string& program, int mode, bool relativeFoldersToo) {
  const char* path = std::getenv("PATH");
  for (const std::string& folder : SplitFields(path ? path : "", ':')) {
    // An empty PATH field means the current folder, so it counts as relative.
    if (!relativeFoldersToo && (folder.empty() || folder[0] != '/')) continue;
    std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (access(candidate.c_str(), mode) == 0) return candidate;
  }
  return "";
}
