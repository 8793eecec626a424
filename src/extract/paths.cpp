#include "extract/paths.h"

#include <cstring>

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasDotDotComponent(const char* name) {
  for (const char* start = name;;) {
    const char* end = start;
    while (*end && !IsSeparator(*end)) end++;
    if (end - start == 2 && start[0] == '.' && start[1] == '.') return true;
    if (!*end) return false;
    start = end + 1;
  }
}

bool ComposePath(const char* folder, const char* name, char* out, size_t size) {
  size_t folderLength = std::strlen(folder);
  const char* rest = IsSeparator(name[0]) ? name + 1 : name;
  bool needsSeparator = folderLength > 0 && !IsSeparator(folder[folderLength - 1]);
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
