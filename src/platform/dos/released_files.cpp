#include "platform/dos/released_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/pending_temporary.h"
#include "platform/threads.h"

namespace {
// Descriptors held at once at most; beyond them a file is freed where it is removed, so that a
// slow disk cannot use up the descriptors the run needs.
constexpr int MostHeld = 32;

struct ReleasedFilesRecord {
  HandOff handOff;
  int held[MostHeld];
  int count;
  bool started, threadRunning;
};
ReleasedFilesRecord released;

void* CloseReleased(void*) {
  for (;;) {
    int fd = Await(released.handOff, [] { return released.count > 0; }, [] { return released.held[--released.count]; });
    close(fd);
  }
}

// False when the descriptor is to be closed here.
bool HandOn(int fd) {
  if (!released.started) {
    released.started = true;
    released.threadRunning = StartHelperThread(CloseReleased, nullptr);
  }
  if (!released.threadRunning) return false;
  return Change(released.handOff, [&] {
    if (released.count == MostHeld) return false;
    released.held[released.count++] = fd;
    return true;
  });
}

// The file's name goes; a path descriptor (which needs no right to read it) holds its inode
// for the helper thread to let go.
void Release(int folder, const char* name) {
  int fd = openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (unlinkat(folder, name, 0) == 0 && fd >= 0 && HandOn(fd)) return;
  if (fd >= 0) close(fd);
}

// A second name for the file at `name`, beside it (`name` may be a path from `folder`); "" where
// the file system has no hard links.
std::string AsideName(int folder, const char* name) {
  std::string path = name;
  std::string folderPart = path.substr(0, path.rfind('/') + 1);
  for (int attempt = 0; attempt < 16; attempt++) {
    std::string random = TemporaryName();
    if (random.empty()) return "";
    std::string aside = folderPart + random;
    if (linkat(folder, name, folder, aside.c_str(), 0) == 0) return aside;
    if (errno != EEXIST) return "";
  }
  return "";
}
// A step failed: `undo` puts things back, and the step's errno stays. -1.
template <class Undo>
int FailedAfter(Undo undo) {
  int error = errno;
  undo();
  errno = error;
  return -1;
}
}  // namespace

int RenameReplacing(int fromFolder, const char* fromName, int toFolder, const char* toName) {
  struct stat info;
  bool replacesFile = fstatat(toFolder, toName, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
  std::string aside = replacesFile ? AsideName(toFolder, toName) : "";
  if (aside.empty()) return renameat(fromFolder, fromName, toFolder, toName);
  EndingSignalsHeld held;
  if (unlinkat(toFolder, toName, 0) != 0) return FailedAfter([&] { unlinkat(toFolder, aside.c_str(), 0); });
  if (renameat(fromFolder, fromName, toFolder, toName) != 0)
    return FailedAfter([&] { renameat(toFolder, aside.c_str(), toFolder, toName); });
  Release(toFolder, aside.c_str());
  return 0;
}
