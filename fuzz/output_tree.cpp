#include "output_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// A folder that the run made unreadable is made usable first.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir && chmod(folder.c_str(), 0700) == 0) dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

unsigned long ContentCrc(const std::string& path) {
  unsigned long crc = crc32(0, nullptr, 0);
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return crc;
  unsigned char buffer[65536];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) crc = crc32(crc, buffer, static_cast<uInt>(got));
  close(fd);
  return crc;
}

void ListBelow(const std::string& folder, const std::string& prefix, std::string* out) {
  for (const std::string& name : Names(folder)) {
    std::string path = folder + "/" + name, shown = prefix + name;
    struct stat s;
    if (lstat(path.c_str(), &s) != 0) continue;
    char line[160];
    std::snprintf(line, sizeof line, " %o %lld", static_cast<unsigned>(s.st_mode), static_cast<long long>(s.st_size));
    *out += shown + line;
    if (S_ISREG(s.st_mode)) {
      std::snprintf(line, sizeof line, " crc %08lx time %lld", ContentCrc(path), static_cast<long long>(s.st_mtime));
      *out += line;
    } else if (S_ISLNK(s.st_mode)) {
      char target[4096];
      ssize_t n = readlink(path.c_str(), target, sizeof target);
      *out += " -> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    }
    *out += "\n";
    if (S_ISDIR(s.st_mode)) ListBelow(path, shown + "/", out);
  }
}

void RemoveBelow(const std::string& folder);

bool Remove(const std::string& path) {
  struct stat s;
  if (lstat(path.c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) return unlink(path.c_str()) == 0;
  RemoveBelow(path);
  return rmdir(path.c_str()) == 0;
}

// A folder that the run made unwritable is made writable at the first name that cannot go.
void RemoveBelow(const std::string& folder) {
  bool writable = false;
  for (const std::string& name : Names(folder)) {
    std::string path = folder + "/" + name;
    if (Remove(path) || writable) continue;
    writable = chmod(folder.c_str(), 0700) == 0;
    Remove(path);
  }
}
}  // namespace

std::string ListTree(const std::string& folder) {
  std::string listing;
  ListBelow(folder, "", &listing);
  return listing;
}

void EmptyFolder(const std::string& folder) { RemoveBelow(folder); }
