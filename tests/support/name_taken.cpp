// Preloaded into a self-extractor by the tests: another program that takes a name during the
// run. The first time a file is to be linked at a name whose last part is STOWLY_TAKEN_NAME, a
// file of that name is made there first (its text "taken meanwhile", its time a fixed one, so
// that two runs leave the same), and STOWLY_TAKEN_MARK, a file, is made to say that this
// happened.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {
bool taken;

void TakeFirst(int folder, const char* path) {
  const char* wanted = std::getenv("STOWLY_TAKEN_NAME");
  const char* last = std::strrchr(path, '/');
  if (taken || !wanted || std::strcmp(last ? last + 1 : path, wanted) != 0) return;
  taken = true;
  int fd = openat(folder, path, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return;
  const char text[] = "taken meanwhile\n";
  const struct timespec times[2] = {{1262304000, 0}, {1262304000, 0}};  // 2010-01-01
  bool written = write(fd, text, sizeof text - 1) == static_cast<ssize_t>(sizeof text - 1) && futimens(fd, times) == 0;
  close(fd);
  if (const char* mark = std::getenv("STOWLY_TAKEN_MARK"); mark && written) close(open(mark, O_WRONLY | O_CREAT, 0644));
}
}  // namespace

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  using Linkat = int (*)(int, const char*, int, const char*, int);
  static Linkat next = reinterpret_cast<Linkat>(dlsym(RTLD_NEXT, "linkat"));
  TakeFirst(toFolder, to);
  return next(fromFolder, from, toFolder, to, flags);
}
