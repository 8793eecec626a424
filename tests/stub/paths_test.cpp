// The path rules of entries, one table of stored names and what each rule makes of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "extract/paths.h"

namespace {
// The folder and the name go into ComposePath together; the other two rules see the name alone.
struct PathCase {
  const char* folder;
  const char* name;
  const char* composed;  // nullptr: does not fit
  bool dotDot;
  const char* fileName;
};

// Chosen so that the last two rows meet the limit: 10 characters, a slash and 12 more make 23,
// which with the terminator fill all 24 bytes, and one character more no longer fits.
constexpr size_t Room = 24;
// FileNamePart does not cut at a separator in first place, so "/x" stays whole, while ComposePath
// drops that separator.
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
    // After a refusal the contents of the buffer are not checked.
    if (fits) {
      EXPECT_STREQ(out, c.composed);
    }
    // Only a whole part of two dots counts; "..a", "b.." and "..." are ordinary names.
    EXPECT_EQ(HasDotDotComponent(c.name), c.dotDot);
    EXPECT_STREQ(FileNamePart(c.name), c.fileName);
  }
}
}  // namespace

namespace {
struct LinkCase {
  const char* link;
  const char* target;
  bool inside;
};

// Targets are taken from the folder holding the link. "a/b/up" lies two folders deep, so two steps
// up still end at the top and a third leaves it. A "." part adds no depth, and an absolute or
// empty target is refused.
const LinkCase LinkCases[] = {
    {"lib/libfoo.so", "libfoo.so.1", true},
    {"liblink", "lib", true},
    {"a/b/up", "../../top.txt", true},
    {"a/./b/up", "./../../top.txt", true},
    {"a/b/up", "../../../etc/passwd", false},
    {"up", "..", false},
    {"top", "/etc/passwd", false},
    {"top", "\\etc\\passwd", false},
    {"top", "", false},
    {"here", ".", true},
    // "a" may itself be a link to the folder that holds it: ".." behind a name is refused.
    {"escape", "a/..", false},
    {"x/escape", "../a/../b", false},
    {"./", "a", false},
};

TEST(Paths, LinkTargetsStayBelowTheFolder) {
  for (const LinkCase& c : LinkCases) EXPECT_EQ(LinkTargetStaysInside(c.link, c.target), c.inside) << c.link << " -> " << c.target;
}

// The comparison goes by whole parts, so "out/dd" is not below "out/d" although the text begins
// alike. The folder itself does not count as passing through it.
TEST(Paths, APathPassesThroughAFolderPartByPart) {
  EXPECT_TRUE(PathPassesThrough("out/d/evil.txt", "out/d"));
  EXPECT_TRUE(PathPassesThrough("out/./d//x\\y", "out/d"));
  EXPECT_FALSE(PathPassesThrough("out/d", "out/d"));
  EXPECT_FALSE(PathPassesThrough("out/dd/x", "out/d"));
  EXPECT_FALSE(PathPassesThrough("out/x", "out/d"));
}

// Backslashes become slashes, and separators at the start shrink to a single one, which keeps an
// absolute path absolute. The return value is the length without the terminator, 0 for "./".
TEST(Paths, ANormalizedPathDropsEmptyAndDotParts) {
  const std::pair<const char*, const char*> cases[] = {
      {"out/./d//x\\y", "out/d/x/y"}, {"/abs//d/", "/abs/d"}, {"./", ""}, {"a", "a"}, {"\\\\a\\.\\b", "/a/b"}};
  for (const auto& [path, normal] : cases) {
    char out[64];
    EXPECT_EQ(NormalizedPath(path, out), std::strlen(normal)) << path;
    EXPECT_STREQ(out, normal) << path;
  }
}
}  // namespace
