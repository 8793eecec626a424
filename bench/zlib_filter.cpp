// The reference for the decoder filter's whole-process time: zlib's raw inflate from standard
// input to standard output, taking the CRC-32 of the output as stowly-inflate does.
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

int main() {
  std::vector<unsigned char> in(1 << 16), out(1 << 16);
  z_stream z{};
  inflateInit2(&z, -15);
  uLong crc = crc32(0, nullptr, 0);
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    ssize_t got = read(STDIN_FILENO, in.data(), in.size());
    if (got <= 0) break;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(got);
    while (z.avail_in > 0 && status != Z_STREAM_END) {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      status = inflate(&z, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END) {
        std::fprintf(stderr, "zlib_filter: bad data\n");
        return 1;
      }
      size_t n = out.size() - z.avail_out;
      crc = crc32(crc, out.data(), static_cast<uInt>(n));
      if (write(STDOUT_FILENO, out.data(), n) != static_cast<ssize_t>(n)) return 1;
    }
  }
  inflateEnd(&z);
  std::fprintf(stderr, "%08lx\n", crc);
  return status == Z_STREAM_END ? 0 : 1;
}
