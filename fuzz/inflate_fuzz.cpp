// libFuzzer harness: any input is a raw deflate stream, decoded in memory within a bound; it
// may not crash, hang or write past its bound, and what both it and zlib decode whole must come
// out as zlib's bytes. (zlib takes some streams that the decoder refuses: a code of a single
// length-1 symbol is incomplete, which the decoder's tables do not accept.)
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "inflate_host.h"

namespace {
constexpr size_t Bound = 1 << 16;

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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = PrepareHostDecoder();
  (void)prepared;
  std::vector<uint8_t> output(Bound);
  HostRun run = InflateToBlock(data, static_cast<uint32_t>(size), output.data(), output.size());
  std::vector<uint8_t> expected;
  if (run.result != 0 || !ZlibInflate(data, size, expected)) return 0;
  if (run.produced != expected.size() || std::memcmp(output.data(), expected.data(), expected.size()) != 0) std::abort();
  return 0;
}
