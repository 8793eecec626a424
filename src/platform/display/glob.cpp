/*
 * Matches a text against a shell pattern from left to right, each pattern element other than "*"
 * using up one byte of the text. A "*" is settled by recursion: the rest of the pattern is tried
 * at each position still open.
 */
#include "platform/display/glob.h"

namespace {
// The set at pattern[at] ("[" behind it) holds c; *end is behind its "]". A "[" with no "]"
// is the character itself.
bool InSet(const std::string& pattern, size_t at, unsigned char c, size_t* end) {
  size_t i = at + 1;
  bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) i++;
  bool found = false;
  // A "]" directly behind "[" or "[!" is a member, so "[]a]" holds "]" and "a".
  for (bool first = true; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
    unsigned char low = static_cast<unsigned char>(pattern[i] == '\\' && i + 1 < pattern.size() ? pattern[++i] : pattern[i]);
    unsigned char high = low;
    // A "-" just before the closing "]" is no range: "[a-]" holds "a" and "-".
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      i += 2;
      high = static_cast<unsigned char>(pattern[i] == '\\' && i + 1 < pattern.size() ? pattern[++i] : pattern[i]);
    }
    found |= c >= low && c <= high;
    i++;
  }
  if (i >= pattern.size()) {
    *end = at + 1;
    return c == '[';
  }
  *end = i + 1;
  return found != negated;
}

bool MatchFrom(const std::string& pattern, size_t p, const std::string& text, size_t t) {
  while (p < pattern.size()) {
    char c = pattern[p];
    if (c == '*') {
      while (p < pattern.size() && pattern[p] == '*') p++;
      // Runs up to and including the text's end, so that a trailing "*" also matches nothing.
      for (size_t rest = t; rest <= text.size(); rest++)
        if (MatchFrom(pattern, p, text, rest)) return true;
      return false;
    }
    if (t == text.size()) return false;
    if (c == '?') {
      p++;
    } else if (c == '[') {
      size_t end;
      if (!InSet(pattern, p, static_cast<unsigned char>(text[t]), &end)) return false;
      p = end;
    } else {
      if (c == '\\') {
        if (++p == pattern.size()) return false;  // a "\" that escapes nothing matches nothing
        c = pattern[p];
      }
      if (c != text[t]) return false;
      p++;
    }
    t++;
  }
  return t == text.size();
}
}  // namespace

bool GlobMatches(const std::string& pattern, const std::string& text) { return MatchFrom(pattern, 0, text, 0); }
