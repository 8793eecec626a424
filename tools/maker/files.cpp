#include "maker/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
Refusal FileRefusal(const char* doing, const std::string& path) {
  return Refusal(std::string("cannot ") + doing + " " + path + ": " + std::strerror(errno));
}
}  // namespace

Bytes ReadInputFile(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) throw FileRefusal("read", path);
  Bytes contents;
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) contents.insert(contents.end(), chunk, chunk + n);
  int error = std::ferror(in) ? errno : 0;
  std::fclose(in);
  if (error) {
    errno = error;
    throw FileRefusal("read", path);
  }
  return contents;
}

void WriteExecutable(const std::string& path, const Bytes& contents) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) throw FileRefusal("write", path);
  bool written = std::fwrite(contents.data(), 1, contents.size(), out) == contents.size();
  if (std::fclose(out) != 0 || !written) throw FileRefusal("write", path);
  if (chmod(path.c_str(), 0755) != 0) throw FileRefusal("make executable", path);
}
