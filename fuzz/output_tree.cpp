#include "output_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// The removal works on descriptors and reads folders into a buffer of its own: no path is looked
// up again and nothing is allocated (opendir's buffer alone is 32 KiB a folder, under the
// sanitizer's allocator a tenth of a short run).
struct FolderEntry {
  uint64_t inode;
  int64_t next;
  unsigned short length;
  unsigned char type;
  char name[1];
};

// A folder that the run made unreadable is made readable first.
int OpenFolderAt(int parent, const char* name) {
  int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0 && errno == EACCES && fchmodat(parent, name, 0700, 0) == 0)
    folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return folder;
}

void RemoveBelow(int folder);

bool RemoveAt(int parent, const char* name, unsigned char type) {
  if (type != DT_DIR && unlinkat(parent, name, 0) == 0) return true;
  if (type != DT_DIR && type != DT_UNKNOWN) return false;
  int folder = OpenFolderAt(parent, name);
  if (folder < 0) return false;
  RemoveBelow(folder);
  close(folder);
  return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// A folder that the run made unwritable is made writable at the first name that cannot go. Where
// the names took more than one read, the folder is read again while that removed any: names
// removed between reads may have moved others past the reading.
void RemoveBelow(int folder) {
  alignas(8) char buffer[8192];
  bool writable = false;
  for (bool again = true; again;) {
    int reads = 0;
    bool removed = false;
    if (lseek(folder, 0, SEEK_SET) != 0) return;
    for (long got; (got = syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0; reads++)
      for (long at = 0; at < got;) {
        const FolderEntry* e = reinterpret_cast<const FolderEntry*>(buffer + at);
        at += e->length;
        if (std::strcmp(e->name, ".") == 0 || std::strcmp(e->name, "..") == 0) continue;
        bool gone = RemoveAt(folder, e->name, e->type);
        if (!gone && !writable) {
          writable = fchmod(folder, 0700) == 0;
          gone = RemoveAt(folder, e->name, e->type);
        }
        removed |= gone;
      }
    again = reads > 1 && removed;
  }
}
}  // namespace

std::string ListTree(const std::string& folder) {
  std::string listing;
  ListBelow(folder, "", &listing);
  return listing;
}

void EmptyFolder(const std::string& folder) {
  int descriptor = OpenFolderAt(AT_FDCWD, folder.c_str());
  if (descriptor < 0) return;
  RemoveBelow(descriptor);
  close(descriptor);
}
