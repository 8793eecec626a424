/*
 * Checks and builds paths by their text alone, without asking the file system. One scanner hands
 * out the parts of a name in order, passing over empty ones and ".", and the checks for "..",
 * links and folders loop over it, as does the normalising, so they agree on what a part is.
 * ComposePath and LastSeparator look at single characters instead.
 */
#include "extract/paths.h"

#include <cstring>

namespace {
struct Part {
  const char* start;
  size_t length;
  bool IsDotDot() const { return length == 2 && start[0] == '.' && start[1] == '.'; }
  bool operator==(const Part& o) const { return length == o.length && std::memcmp(start, o.start, length) == 0; }
};

// The next part from `at` on that is neither empty nor "."; false at the end.
bool NextPart(const char*& at, Part& part) {
  for (;;) {
    while (IsSeparator(*at)) at++;
    if (!*at) return false;
    part.start = at;
    while (*at && !IsSeparator(*at)) at++;
    part.length = static_cast<size_t>(at - part.start);
    if (part.length != 1 || *part.start != '.') return true;
  }
}
}  // namespace

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasDotDotComponent(const char* name) {
  Part part;
  for (const char* at = name; NextPart(at, part);)
    if (part.IsDotDot()) return true;
  return false;
}

bool ComposePath(const char* folder, const char* name, char* out, size_t size) {
  size_t folderLength = std::strlen(folder);
  const char* rest = IsSeparator(name[0]) ? name + 1 : name;
  bool needsSeparator = folderLength > 0 && !IsSeparator(folder[folderLength - 1]);
  // A sum equal to `size` fails too, since the NUL needs a byte: "out" and "a.txt" give 3 + 1 + 5
  // = 9 and need 10. Nothing is written before this test.
  if (folderLength + needsSeparator + std::strlen(rest) >= size) return false;
  std::strcpy(out, folder);
  if (needsSeparator) std::strcat(out, "/");
  std::strcat(out, rest);
  for (char* c = out; *c; c++)
    if (*c == '\\') *c = '/';
  return true;
}

const char* LastSeparator(const char* path) {
  for (size_t i = std::strlen(path); i-- > 1;)
    if (IsSeparator(path[i])) return path + i;
  return nullptr;
}

char* LastSeparator(char* path) { return const_cast<char*>(LastSeparator(static_cast<const char*>(path))); }

const char* FileNamePart(const char* path) {
  const char* separator = LastSeparator(path);
  return separator ? separator + 1 : path;
}

bool LinkTargetStaysInside(const char* linkName, const char* target) {
  if (!*target || IsSeparator(*target)) return false;
  Part part;
  int depth = -1;  // the link's own name is no folder
  for (const char* at = linkName; NextPart(at, part);) depth++;
  if (depth < 0) return false;
  bool named = false;
  // For "a/b/link" the depth is 2: "../../x" brings it to 0 and is taken, a third ".." makes it -1
  // and is refused.
  for (const char* at = target; NextPart(at, part);) {
    if (!part.IsDotDot()) named = true;
    else if (named || --depth < 0) return false;
  }
  return true;
}

size_t NormalizedPath(const char* path, char* out) {
  char* end = out;
  if (IsSeparator(*path)) *end++ = '/';
  Part part;
  for (const char* at = path; NextPart(at, part);) {
    // No "/" is added at the start or behind the leading one: "/a//./b/" becomes "/a/b", length 4.
    if (end > out && end[-1] != '/') *end++ = '/';
    std::memcpy(end, part.start, part.length);
    end += part.length;
  }
  *end = 0;
  return static_cast<size_t>(end - out);
}

// Parts are compared whole and byte for byte, so "ab/c" does not pass through "a", nor "a/b"
// through itself.
bool PathPassesThrough(const char* path, const char* folder) {
  Part outer, inner;
  const char* at = path;
  for (const char* in = folder; NextPart(in, inner);)
    if (!NextPart(at, outer) || !(outer == inner)) return false;
  return NextPart(at, outer);
}
