// Codec speed in one process on the same data: the decoder against zlib's raw inflate (and
// libdeflate's, where it is installed), in memory and on the stub's file path (chunked input,
// the output buffer with its CRC-32, written to /dev/null), CRC-32 against zlib's crc32, and
// the decryption keystream.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#ifdef STOWLY_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "codecs/crc32.h"
#include "codecs/inflate.h"
#include "codecs/zipcrypt.h"
#include "extract/streams.h"
#include "support/deflate_streams.h"
#include "support/inflate_runner.h"

namespace {
double BestSeconds(int rounds, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < rounds; i++) {
    auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

double MegabytesPerSecond(size_t bytes, double seconds) { return bytes / seconds / 1e6; }

void Report(const char* what, size_t bytes, double ours, double theirs) {
  std::printf("%-22s ours %8.1f MB/s   zlib %8.1f MB/s   ratio %.2f\n", what, MegabytesPerSecond(bytes, ours),
              MegabytesPerSecond(bytes, theirs), theirs / ours);
}

void ZlibRawInflate(const Bytes& stream, Bytes& out) {
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (inflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  inflateEnd(&z);
}

// The second reference: our time against libdeflate's whole-buffer decoder on the same stream.
void CompareWithLibdeflate([[maybe_unused]] const Bytes& stream, [[maybe_unused]] Bytes& out,
                           [[maybe_unused]] int rounds, [[maybe_unused]] double ours) {
#ifdef STOWLY_HAVE_LIBDEFLATE
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  double theirs = BestSeconds(rounds, [&] {
    size_t got = 0;
    if (libdeflate_deflate_decompress(d, stream.data(), stream.size(), out.data(), out.size(), &got) != LIBDEFLATE_SUCCESS ||
        got != out.size())
      std::abort();
  });
  libdeflate_free_decompressor(d);
  std::printf("%-22s libdeflate %8.1f MB/s   our time %.2fx libdeflate's\n", "", MegabytesPerSecond(out.size(), theirs),
              ours / theirs);
#endif
}

Bytes Mixed(size_t size) {
  Bytes out;
  for (uint32_t seed = 1; out.size() < size; seed++) {
    Bytes part = seed % 3 == 0 ? RandomSample(65536, seed) : seed % 3 == 1 ? TextSample(262144, seed) : BinarySample(262144, seed);
    out.insert(out.end(), part.begin(), part.end());
  }
  out.resize(size);
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  size_t size = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50) << 20;
  int rounds = 3;
  PrepareDecoder();
  struct Named {
    const char* name;
    Bytes data;
  } samples[] = {{"inflate text", TextSample(size)}, {"inflate binary", BinarySample(size)}, {"inflate mixed", Mixed(size)}};
  int sink = open("/dev/null", O_WRONLY);
  for (const Named& s : samples) {
    Bytes stream = ZlibDeflate(s.data);
    Bytes out(s.data.size());
    double ours = BestSeconds(rounds, [&] {
      if (InflateMemory(stream.data(), static_cast<uint32_t>(stream.size()), out.data(), static_cast<uint32_t>(out.size())) != InflateOk) std::abort();
    });
    if (out != s.data) std::abort();
    double theirs = BestSeconds(rounds, [&] { ZlibRawInflate(stream, out); });
    Report(s.name, s.data.size(), ours, theirs);
    CompareWithLibdeflate(stream, out, rounds, ours);
    int input = TemporaryFile(stream);
    double filePath = BestSeconds(rounds, [&] {
      if (InflateBetweenFiles(input, static_cast<uint32_t>(stream.size()), sink) != InflateOk) std::abort();
    });
    close(input);
    std::printf("%-22s ours %8.1f MB/s   (ratio to zlib in memory %.2f)\n", "  on the file path",
                MegabytesPerSecond(s.data.size(), filePath), theirs / filePath);
  }
  close(sink);

  const Bytes& data = samples[2].data;
  uint32_t zlibCrc = 0;
  double ours = BestSeconds(rounds, [&] {
    CrcValue = 0xFFFFFFFFu;
    for (size_t at = 0; at < data.size(); at += 32768) UpdateCrc(data.data() + at, static_cast<uint16_t>(std::min<size_t>(32768, data.size() - at)));
  });
  double theirs = BestSeconds(rounds, [&] {
    zlibCrc = 0;
    for (size_t at = 0; at < data.size(); at += 32768) zlibCrc = crc32(zlibCrc, data.data() + at, static_cast<uInt>(std::min<size_t>(32768, data.size() - at)));
  });
  if (~CrcValue != zlibCrc) std::abort();
  Report("crc32", data.size(), ours, theirs);

  Bytes cipher = samples[0].data;
  double keystream = BestSeconds(rounds, [&] {
    InitKeys("benchmark");
    for (size_t at = 0; at < cipher.size(); at += 2048) DecryptBytes(cipher.data() + at, 2048);
  });
  std::printf("%-22s ours %8.1f MB/s\n", "decryption keystream", MegabytesPerSecond(cipher.size(), keystream));
  return 0;
}
