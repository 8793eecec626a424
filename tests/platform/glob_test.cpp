// The headless script's patterns: the stub's own matcher against the C library's fnmatch,
// which it replaced (the Windows stub has none), on a table of patterns and texts.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/display/glob.h"

TEST(Glob, MatchesAsFnmatchDoes) {
  const char* patterns[] = {"", "*", "?", "a", "a*", "*a", "*a*", "a?c", "a*c", "[abc]", "[!abc]", "[^abc]", "[a-c]x",
                            "[]]", "[!]]", "[a-]", "[-a]", "\\*", "\\?x", "a\\", "[", "[a", "x[", "**b", "a*b*c",
                            "Unzip-Vorgang abbrechen ?", "*wird vom System verwendet*", "Datei * ist bereits vorhanden*",
                            "\xC3\xBC*", "?\xBC", "[\xC3]*"};
  const char* texts[] = {"", "a", "b", "ab", "abc", "aXc", "ac", "x", "]", "-", "*", "?x", "a\\", "[", "[a", "x[",
                         "aab", "abbc", "a-b-c", "Unzip-Vorgang abbrechen ?", "Datei x.txt ist bereits vorhanden. Ja?",
                         "Datei sfx wird vom System verwendet. Datei wird \xC3\xBC" "bersprungen ...", "\xC3\xBC" "ber",
                         "cx"};
  for (const char* pattern : patterns)
    for (const char* text : texts)
      EXPECT_EQ(GlobMatches(pattern, text), fnmatch(pattern, text, 0) == 0) << "pattern \"" << pattern << "\", text \"" << text << "\"";
}
