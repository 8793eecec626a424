// libFuzzer harness: the first four bytes choose the decoder (LZMA or Zstandard), flag bit 1,
// the entry's uncompressed size (up to 64 KiB) and how the input is cut; the rest is the
// entry's stream. Decoding may not crash or hang, write more than the entry's size or hold more
// memory than it reserved, and cut into small chunks it must answer as it does whole (with the
// same bytes where the stream ends).
#include <cstdint>
#include <cstdlib>

#include "support/stream_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Bytes stream(data + 4, data + size);
  uint64_t uncompressed = data[1] | data[2] << 8;
  StreamEntry entry = data[0] & 1 ? ZstdEntry(stream, uncompressed) : LzmaEntry(stream, uncompressed, data[0] & 2);
  Decoding whole = Decode(entry, 1 << 20, 1 << 20);
  Decoding cut = Decode(entry, 1 + data[3] % 61, 1 + data[3] / 61 * 97);
  if (whole.output.size() > uncompressed || whole.peak > whole.reserved || cut.peak > cut.reserved) std::abort();
  if (whole.result != cut.result || (whole.result == StreamResult::Ended && whole.output != cut.output)) std::abort();
  return 0;
}
