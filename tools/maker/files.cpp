/*
 * Reads the inputs and writes the output by position on raw descriptors, and turns failures into
 * Refusals that carry the system's reason. An output goes through three steps: its constructor
 * resolves links and creates a temporary file in the destination's folder, WriteAt fills it while
 * `untouched` records how far anything was written, and CommitOutput sets length and mode and
 * renames it. When a step fails before the rename, the temporary file is removed and an earlier
 * output stays as it was.
 */
#include "maker/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
Refusal FileRefusal(const char* doing, const std::string& path) {
  return Refusal(std::string("cannot ") + doing + " " + path + ": " + std::strerror(errno));
}

// What a symbolic link at `path` leads to, followed to the end, so that the output is written
// where writing through the link would have put it.
std::string WithoutLinks(std::string path) {
  char target[PATH_MAX];
  struct stat info;
  // The limit of 40 ends a loop of links. A link to nothing still yields its target's name, as
  // lstat fails only on that.
  for (int hops = 0; hops < 40 && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode); hops++) {
    ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) break;
    std::string next(target, length);
    size_t slash = path.find_last_of('/');
    // A relative target counts from the link's own folder: `a/b` leading to `c` gives `a/c`.
    path = next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
  }
  return path;
}

bool AllZero(const uint8_t* data, size_t length) {
  // Compared with itself one byte on: when the first byte is zero, equality makes each following
  // one zero too.
  return length == 0 || (data[0] == 0 && std::memcmp(data, data + 1, length - 1) == 0);
}

void WriteWhole(OutputFile& out, const uint8_t* data, size_t length, uint64_t at) {
  while (length > 0) {
    ssize_t n = pwrite(out.fd, data, length, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw FileRefusal("write", out.path);
    data += n;
    length -= n;
    at += n;
  }
}
}  // namespace

Bytes ReadInputFile(const std::string& path) {
  InputFile in(path);
  return ReadAt(in, 0, in.size);
}

// Read by position, so not from a pipe (opened without waiting for a writer, to say so).
InputFile::InputFile(const std::string& name) : path(name), fd(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) throw FileRefusal("read", path);
  // The destructor does not run when the constructor throws, so the descriptor is closed here.
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    throw Refusal("cannot read " + path + ": it is no file (an archive is read by position, not as a stream)");
  }
  size = static_cast<uint64_t>(info.st_size);
}

InputFile::~InputFile() { close(fd); }

size_t ReadSome(const InputFile& in, uint64_t at, uint8_t* into, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = pread(in.fd, into + done, length - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileRefusal("read", in.path);
    if (n == 0) break;
    done += n;
  }
  return done;
}

uint64_t HoleEnd(int fd, uint64_t at, uint64_t end) {
  off_t data = lseek(fd, static_cast<off_t>(at), SEEK_DATA);
  if (data < 0) return errno == ENXIO ? end : at;  // ENXIO: no data behind `at`
  return std::min(end, static_cast<uint64_t>(data));
}

Bytes ReadAt(const InputFile& in, uint64_t at, uint64_t length) {
  // Subtracted, not added, as `at + length` could overflow: at size 100, 11 bytes from 90 are
  // refused, as 11 > 10.
  if (at > in.size || length > in.size - at) throw Refusal("the archive is damaged (a record runs past the end of the file)");
  Bytes bytes(length);
  if (ReadSome(in, at, bytes.data(), bytes.size()) != length) throw Refusal("cannot read " + in.path + ": it became shorter");
  return bytes;
}

OutputFile::OutputFile(const std::string& name) : path(name), destination(WithoutLinks(name)) {
  struct stat info;
  if (stat(destination.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    throw FileRefusal("write", path);
  }
  // Without a slash, `npos + 1` is 0 and the whole name counts: `out` gives `.out.XXXXXX`. The
  // same folder means the same file system, which rename needs.
  size_t slash = destination.find_last_of('/');
  temporary = destination.substr(0, slash + 1) + "." + destination.substr(slash + 1) + ".XXXXXX";
  fd = mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0) throw FileRefusal("write", path);
}

OutputFile::~OutputFile() {
  if (fd < 0) return;
  close(fd);
  unlink(temporary.c_str());
}

void WriteAt(OutputFile& out, const uint8_t* data, size_t length, uint64_t at) {
  constexpr size_t Piece = 65536;
  size_t from = 0;
  // Pieces of zeros in fresh territory are skipped; what lies between them goes in one write.
  for (size_t piece = 0; piece < length; piece += Piece) {
    size_t n = std::min(Piece, length - piece);
    // Zeros over bytes already written must be written, or the old ones would remain.
    if (at + piece >= out.untouched && AllZero(data + piece, n)) {
      WriteWhole(out, data + from, piece - from, at + from);
      from = piece + n;
    }
  }
  WriteWhole(out, data + from, length - from, at + from);
  out.untouched = std::max(out.untouched, at + length);
}

void CommitOutput(OutputFile& out, uint64_t size) {
  // Also lengthens the file over zeros skipped at its end.
  if (ftruncate(out.fd, static_cast<off_t>(size)) != 0) throw FileRefusal("write", out.path);
  if (fchmod(out.fd, 0755) != 0) throw FileRefusal("make executable", out.path);
  // Closing can report a late write error, so it comes before the rename.
  if (close(out.fd) != 0) {
    out.fd = -1;
    unlink(out.temporary.c_str());
    throw FileRefusal("write", out.path);
  }
  out.fd = -1;
  if (rename(out.temporary.c_str(), out.destination.c_str()) != 0) {
    int error = errno;
    unlink(out.temporary.c_str());
    errno = error;
    throw FileRefusal("write", out.path);
  }
}

std::pair<uint64_t, uint64_t> FileIdentity(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return {0, 0};
  return {info.st_dev, info.st_ino};
}
