// The path rules of entries, one table of stored names and what each rule makes of them.
#include <gtest/gtest.h>

#include <string>

#include "extract/paths.h"

namespace {
struct PathCase {
  const char* folder;
  const char* name;
  const char* composed;  // nullptr: does not fit
  bool dotDot;
  const char* fileName;
};

constexpr size_t Room = 24;
const PathCase Cases[] = {
    {"C:/Ziel", "a/b.txt", "C:/Ziel/a/b.txt", false, "b.txt"},
    {"C:/Ziel/", "a\\b.txt", "C:/Ziel/a/b.txt", false, "b.txt"},
    {"C:\\Ziel", "\\top.txt", "C:/Ziel/top.txt", false, "\\top.txt"},
    {"", "/x", "x", false, "/x"},
    {"dest", "plain", "dest/plain", false, "plain"},
    {"dest", "../up.txt", "dest/../up.txt", true, "up.txt"},
    {"dest", "a\\..\\b", "dest/a/../b", true, "b"},
    {"dest", "a/..", "dest/a/..", true, ".."},
    {"dest", "..a/b..", "dest/..a/b..", false, "b.."},
    {"dest", "a/.../b", "dest/a/.../b", false, "b"},
    {"dest", "a/", "dest/a/", false, ""},
    {"", "", "", false, ""},
    {"0123456789", "0123456789ab", "0123456789/0123456789ab", false, "0123456789ab"},
    {"0123456789", "0123456789abc", nullptr, false, "0123456789abc"},
};

TEST(Paths, EachRuleOnTheTableOfNames) {
  for (const PathCase& c : Cases) {
    SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
    char out[Room];
    bool fits = ComposePath(c.folder, c.name, out, sizeof out);
    EXPECT_EQ(fits, c.composed != nullptr);
    if (fits) {
      EXPECT_STREQ(out, c.composed);
    }
    EXPECT_EQ(HasDotDotComponent(c.name), c.dotDot);
    EXPECT_STREQ(FileNamePart(c.name), c.fileName);
  }
}
}  // namespace
