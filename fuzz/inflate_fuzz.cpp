// libFuzzer harness: any input is a raw deflate stream, decoded in memory within a bound; it
// may not crash, hang or write past its bound, and what both it and zlib decode whole must come
// out as zlib's bytes. (zlib takes some streams that the decoder refuses: a code of a single
// length-1 symbol is incomplete, which the decoder's tables do not accept.) The same stream
// through the ring, as the file path decodes it, must give the same result and bytes as the
// block written directly wherever the block's bound does not decide.
#include <fcntl.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/inflate.h"
#include "inflate_host.h"

namespace {
constexpr size_t Bound = 1 << 16;
constexpr uint64_t WindowSize = 32768;

// zlib's output, or false where it does not reach the stream's end within the bound.
bool ZlibInflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  out.resize(Bound);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  bool whole = inflate(&z, Z_FINISH) == Z_STREAM_END;
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return whole;
}

uint32_t Crc(const std::vector<uint8_t>& block, uint64_t n) {
  return static_cast<uint32_t>(crc32(0, block.data(), static_cast<uInt>(n)));
}

// The ring passes on whole windows only until the end: a failure there left less than a
// window more unpassed, which the bound must have room for to leave the result alone. Both
// start from the same window.
void CompareWithTheRing(const uint8_t* data, size_t size, const std::vector<uint8_t>& windowBefore, const HostRun& direct,
                        const std::vector<uint8_t>& output) {
  static const int sink = open("/dev/null", O_WRONLY);
  std::memcpy(InflateWindow, windowBefore.data(), windowBefore.size());
  HostRun ring = InflateToDescriptor(data, static_cast<uint32_t>(size), sink);
  if (ring.result == 0 && ring.produced <= Bound) {
    if (direct.result != 0 || direct.produced != ring.produced || Crc(output, direct.produced) != ring.crc) std::abort();
    if (ring.produced > 0) {
      std::vector<uint8_t> oneShort(ring.produced - 1);
      if (InflateToBlock(data, static_cast<uint32_t>(size), oneShort.data(), oneShort.size()).result != 1) std::abort();
    }
  } else if (ring.result != 0 && ring.produced + WindowSize <= Bound && direct.result != ring.result) {
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = PrepareHostDecoder();
  (void)prepared;
  // A window of bytes that differ, so that a distance before the stream's start shows where it read.
  static const std::vector<uint8_t> windowBefore = [] {
    std::vector<uint8_t> window(InflateWindowAllocation);
    for (size_t i = 0; i < window.size(); i++) window[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return window;
  }();
  std::memcpy(InflateWindow, windowBefore.data(), windowBefore.size());
  std::vector<uint8_t> output(Bound);
  HostRun run = InflateToBlock(data, static_cast<uint32_t>(size), output.data(), output.size());
  CompareWithTheRing(data, size, windowBefore, run, output);
  std::vector<uint8_t> expected;
  if (run.result != 0 || !ZlibInflate(data, size, expected)) return 0;
  if (run.produced != expected.size() || std::memcmp(output.data(), expected.data(), expected.size()) != 0) std::abort();
  return 0;
}
