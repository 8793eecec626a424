// libFuzzer harness: any input is a raw deflate stream, decoded in memory within a bound; it
// may not crash, hang or write past its bound.
#include <cstdint>
#include <vector>

#include "inflate_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = PrepareHostDecoder();
  (void)prepared;
  std::vector<uint8_t> output(1 << 16);
  InflateToBlock(data, static_cast<uint32_t>(size), output.data(), output.size());
  return 0;
}
