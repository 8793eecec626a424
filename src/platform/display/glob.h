// Shell patterns, as the headless script's box lines give them.
#pragma once
#include <string>

// The whole text matches the pattern: "*" any run of bytes, "?" one byte, "[...]" one of a set
// (ranges "a-z", "!" or "^" first for the rest), "\" the next character itself (a "\" at
// the end, escaping nothing, matches nothing).
bool GlobMatches(const std::string& pattern, const std::string& text);
