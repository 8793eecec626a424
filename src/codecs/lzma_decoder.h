// The LZMA stream of a ZIP entry (method 14), decoded by liblzma: the version of the encoder
// that made it (2 bytes), the size of the properties (2 bytes, always 5), the properties (lc,
// lp and pb in one byte, the dictionary size in four), then the raw LZMA data, which end with
// the end-of-stream marker where the entry's flag bit 1 says so and otherwise where the entry's
// size is reached (what stands behind is not read then). A dictionary above LargestWindow is damage; the one allocated is no larger
// than the entry. A stream's decoder is a record of the caller's, so that entries may be
// decoded side by side.
#pragma once
#include <lzma.h>

#include "codecs/stream_decoder.h"

constexpr unsigned LzmaHeaderSize = 9;

struct LzmaDecoderRecord {
  uint64_t inputLeft, outputLeft;  // of the entry's sizes
  bool endMarker;
  uint8_t header[LzmaHeaderSize];
  unsigned headerFilled;
  bool running;  // the header is read and the library's decoder set up
  lzma_stream stream;
  lzma_allocator allocator;
  DecoderMemoryRecord memory;
};

// A stream of `compressedSize` bytes that decodes to `uncompressedSize`; `endMarker` for flag
// bit 1. The decoder's memory comes out of `budget` (none: no limit but LargestWindow).
void LzmaDecoderStart(LzmaDecoderRecord& d, uint64_t compressedSize, uint64_t uncompressedSize, bool endMarker,
                      MemoryBudgetRecord* budget);
// Goes on with the stream from the input into the output. The first call that reaches the
// properties reserves the memory, waiting its turn in the budget. After Ended, Damaged or
// NoMemory there is nothing more to call but LzmaDecoderEnd.
StreamResult LzmaDecode(LzmaDecoderRecord& d, StreamBuffers& io);
// The memory freed and given back to the budget; after every start, whatever the last answer.
void LzmaDecoderEnd(LzmaDecoderRecord& d);
