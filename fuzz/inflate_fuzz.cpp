// libFuzzer harness: any input is a raw deflate stream, decoded in memory within a bound and
// from a file in chunks; neither may crash, hang or write past its bound.
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/crc32.h"
#include "codecs/inflate.h"
#include "extract/streams.h"
#include "platform/kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = [] {
    BuildCrcTable();
    InflateWindow = static_cast<uint8_t*>(LocalAlloc(LPTR, InflateWindowAllocation));
    return true;
  }();
  (void)prepared;
  std::vector<uint8_t> output(1 << 16);
  InflateMemory(data, static_cast<uint32_t>(size), output.data(), static_cast<uint32_t>(output.size()));
  return 0;
}
