#include "platform/dos/confinement.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/placed_files.h"

// Build roots whose C library predates openat2 still run on kernels that have it: its number is
// the same on every architecture.
#ifndef SYS_openat2
#define SYS_openat2 437
#endif

namespace {
std::string confiningFolder;
// The confining folder, opened at its first use after it was set and kept until it is set
// again: one open per run, not one per path.
int confiningDescriptor = -1;

// One "/" between parts and none at the end, so that prefixes compare part by part.
std::string Normalized(const std::string& path) {
  std::string result;
  for (char c : path)
    if (c != '/' || result.empty() || result.back() != '/') result += c;
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

// The part of `path` below the confining folder; false when the path is not below it.
bool PartBelowConfiningFolder(const std::string& path, std::string* below) {
  if (confiningFolder.empty()) return false;
  std::string prefix = confiningFolder == "/" ? "/" : confiningFolder + "/";
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
  *below = path.substr(prefix.size());
  return true;
}

void CloseKeepingErrno(int fd) {
  int error = errno;
  close(fd);
  errno = error;
}

// The folder below it that a path resolved to last, kept open once that path is done with it
// until another takes its place: most paths of a run lie in the folder of the one before. A
// rename of that folder or of one above it forgets it.
struct KeptFolder {
  std::string folders;  // below the confining folder; "" once forgotten
  int descriptor = -1;
  int users = 0;  // locations using it now: it is closed once the last is done
  signed char keepsModes = -1;  // FolderKeepsModes: -1 not asked yet
};
KeptFolder kept;

void ForgetKeptFolder() {
  kept.folders.clear();
  if (kept.users > 0) return;
  if (kept.descriptor >= 0) CloseKeepingErrno(kept.descriptor);
  kept = {};
}

signed char confiningKeepsModes = -1;

// A folder without a default ACL, or on a file system without extended attributes, leaves a
// new file's permission bits to the umask alone. The descriptor is opened for its path only,
// so the attribute is asked of it through /proc.
bool KeepsModes(int folder) {
  std::string proc = "/proc/self/fd/" + std::to_string(folder);
  if (getxattr(proc.c_str(), "system.posix_acl_default", nullptr, 0) >= 0) return false;
  return errno == ENODATA || errno == ENOTSUP;
}

signed char& AskedOnce(signed char& answer, int folder) {
  if (answer < 0) answer = KeepsModes(folder) ? 1 : 0;
  return answer;
}

int ConfiningDescriptor() {
  if (confiningDescriptor < 0) confiningDescriptor = open(confiningFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return confiningDescriptor;
}
}  // namespace

int ConfiningFolderDescriptor() { return confiningFolder.empty() ? -1 : ConfiningDescriptor(); }

bool IsConfiningFolder(const std::string& hostPath) { return !confiningFolder.empty() && Normalized(hostPath) == confiningFolder; }

void SetConfiningFolder(const std::string& hostFolder) {
  ForgetKeptFolder();
  ForgetPlacedFiles();
  if (confiningDescriptor >= 0) close(confiningDescriptor);
  confiningDescriptor = -1;
  confiningKeepsModes = -1;
  confiningFolder = Normalized(hostFolder);
}

int OpenFoldersPartByPart(int root, const std::string& folders) {
  int current = fcntl(root, F_DUPFD_CLOEXEC, 0);
  for (size_t start = 0; current >= 0 && start < folders.size();) {
    size_t end = folders.find('/', start);
    if (end == std::string::npos) end = folders.size();
    std::string part = folders.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // O_PATH with O_NOFOLLOW would open a link itself: the folder check refuses it, and a link
    // is reported as openat2 reports it.
    int next = part == ".." ? (errno = EXDEV, -1) : openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (next < 0 && errno == ENOTDIR && fstatat(current, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
      errno = ELOOP;
    CloseKeepingErrno(current);
    current = next;
  }
  return current;
}

int OpenFoldersBeneath(int root, const std::string& folders) {
  struct open_how how = {};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  long fd = syscall(SYS_openat2, root, folders.c_str(), &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  return OpenFoldersPartByPart(root, folders);
}

HostLocation::HostLocation(const std::string& hostPath) : HostLocation(hostPath, nullptr) {}

HostLocation::HostLocation(const std::string& hostPath, const HostLocation& sibling) : HostLocation(hostPath, &sibling) {}

HostLocation::HostLocation(const std::string& hostPath, const HostLocation* sibling) : folder_(AT_FDCWD) {
  std::string path = Normalized(hostPath), below;
  if (!PartBelowConfiningFolder(path, &below)) {
    name_ = path;
    return;
  }
  confined_ = true;
  size_t slash = below.find_last_of('/');
  name_ = slash == std::string::npos ? below : below.substr(slash + 1);
  folders_ = slash == std::string::npos ? "" : below.substr(0, slash);
  if (sibling && sibling->confined_ && sibling->resolved_ && sibling->folders_ == folders_) {
    folder_ = sibling->folder_;
  } else if (!folders_.empty() && kept.folders == folders_) {
    folder_ = kept.descriptor;
    usesKept_ = true;
    kept.users++;
  } else {
    folder_ = ConfiningDescriptor();
    if (folder_ >= 0 && !folders_.empty()) {
      folder_ = OpenFoldersBeneath(folder_, folders_);
      ownsFolder_ = true;
    }
  }
  if (name_ == "..") {
    if (ownsFolder_ && folder_ >= 0) close(folder_);
    folder_ = -1;
    errno = EXDEV;
  }
  resolved_ = folder_ >= 0;
}

// A folder this location resolved itself takes the kept one's place, unless that is in use.
HostLocation::~HostLocation() {
  if (usesKept_ && --kept.users == 0 && kept.folders.empty()) ForgetKeptFolder();
  if (!ownsFolder_ || folder_ < 0) return;
  ForgetKeptFolder();
  if (kept.descriptor < 0)
    kept = {folders_, folder_, 0, keepsModes_};
  else
    CloseKeepingErrno(folder_);
}

void ForgetFolderAt(const std::string& hostPath) {
  std::string below;
  if (kept.folders.empty() || !PartBelowConfiningFolder(Normalized(hostPath), &below)) return;
  if (kept.folders.compare(0, below.size(), below) == 0 && (kept.folders.size() == below.size() || kept.folders[below.size()] == '/'))
    ForgetKeptFolder();
}

bool HostLocation::FolderKeepsModes() {
  if (!confined_ || !resolved_) return false;
  if (usesKept_) return AskedOnce(kept.keepsModes, folder_) == 1;
  if (ownsFolder_) return AskedOnce(keepsModes_, folder_) == 1;
  if (folders_.empty()) return AskedOnce(confiningKeepsModes, folder_) == 1;
  return KeepsModes(folder_);
}

int HostLocation::OpenFlags() const { return confined_ ? O_NOFOLLOW : 0; }
int HostLocation::StatFlags() const { return confined_ ? AT_SYMLINK_NOFOLLOW : 0; }
