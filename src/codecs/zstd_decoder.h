// The Zstandard stream of a ZIP entry (method 93), decoded by libzstd: one or more frames one
// behind the other (the maker writes one a piece), skippable frames among them. Each frame's
// header is read here before the library sees it: a window above LargestWindow, a dictionary or
// a stated size beyond the entry's is damage, and the memory the frame needs is reserved first.
// The window a frame declares is only how far it may refer back, which within an entry is no
// further than the entry's size: a larger one is lowered to that (at least a block's), so that
// the window allocated is no larger than the entry. A stream's decoder is a record of the
// caller's, so that entries may be decoded side by side.
#pragma once
#include "codecs/stream_decoder.h"

struct ZSTD_DCtx_s;

constexpr unsigned ZstdLargestFrameHeader = 18;

struct ZstdDecoderRecord {
  uint64_t inputLeft, outputLeft;  // of the entry's sizes
  uint8_t header[ZstdLargestFrameHeader];  // of the frame to come
  unsigned headerFilled, headerWanted;
  bool inFrame;  // the frame's header went to the library; its blocks follow
  ZSTD_DCtx_s* context;
  DecoderMemoryRecord memory;
};

// A stream of `compressedSize` bytes that decodes to `uncompressedSize`. The decoder's memory
// comes out of `budget` (none: no limit but LargestWindow).
void ZstdDecoderStart(ZstdDecoderRecord& d, uint64_t compressedSize, uint64_t uncompressedSize,
                      MemoryBudgetRecord* budget);
// Goes on with the stream from the input into the output. A frame's header reserves what the
// frame needs, waiting its turn in the budget, where the memory held is less: what was held
// is given back first (frames refer to nothing of each other). After Ended, Damaged or
// NoMemory there is nothing more to call but ZstdDecoderEnd.
StreamResult ZstdDecode(ZstdDecoderRecord& d, StreamBuffers& io);
// The memory freed and given back to the budget; after every start, whatever the last answer.
void ZstdDecoderEnd(ZstdDecoderRecord& d);
