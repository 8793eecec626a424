#define ZSTD_STATIC_LINKING_ONLY
#include "codecs/zstd_decoder.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>

namespace {
constexpr unsigned FirstHeaderBytes = ZSTD_FRAMEHEADERSIZE_PREFIX(ZSTD_f_zstd1);
constexpr unsigned LargestWindowLog = 26;
static_assert(uint64_t{1} << LargestWindowLog == LargestWindow, "the library's limit is ours");
constexpr uint64_t SmallestWindow = uint64_t{1} << 10;  // the library's least
constexpr unsigned DescriptorWindowLogBase = 10;
constexpr uint8_t SingleSegmentFlag = 0x20;
constexpr unsigned DescriptorAt = 5;  // behind the magic number and the frame header's descriptor

void* Allocate(void* memory, size_t size) { return AllocateDecoderMemory(*static_cast<DecoderMemoryRecord*>(memory), size); }

void Free(void* memory, void* block) { FreeDecoderMemory(*static_cast<DecoderMemoryRecord*>(memory), block); }

// The window that an entry of `entrySize` bytes can use, as a power of two, no smaller than a
// block: the largest block and the frame's blocks then stay as they were.
unsigned EntryWindowLog(uint64_t entrySize) {
  unsigned log = ZSTD_BLOCKSIZELOG_MAX;
  while (log < LargestWindowLog && (uint64_t{1} << log) < entrySize) log++;
  return log;
}

// A frame without its content size, whose window is larger than the rest of the entry, gets
// the smaller window in its descriptor (exponent, no mantissa).
void LowerWindow(ZstdDecoderRecord& d, ZSTD_frameHeader& frame) {
  if (frame.frameType != ZSTD_frame || frame.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN ||
      (d.header[4] & SingleSegmentFlag))
    return;
  unsigned log = EntryWindowLog(d.outputLeft);
  if ((uint64_t{1} << log) >= frame.windowSize) return;
  d.header[DescriptorAt] = static_cast<uint8_t>((log - DescriptorWindowLogBase) << 3);
  ZSTD_getFrameHeader(&frame, d.header, d.headerFilled);
}

// What the library allocates for the frame: its context, the block being read and the window
// with the block being written (none larger than the frame where its size is known).
uint64_t FrameMemory(const ZSTD_frameHeader& frame) {
  uint64_t window = std::max<uint64_t>(frame.windowSize, SmallestWindow);
  return ZSTD_estimateDCtxSize() + std::max<uint64_t>(frame.blockSizeMax, 4) +
         ZSTD_decodingBufferSize_min(window, frame.frameContentSize);
}

// False where the library has no memory for its context.
bool SetUpContext(ZstdDecoderRecord& d, uint64_t needed) {
  if (d.context && needed <= d.memory.reserved) return true;
  ZSTD_freeDCtx(d.context);
  d.context = nullptr;
  ReserveDecoderMemory(d.memory, needed);
  d.context = ZSTD_createDCtx_advanced({Allocate, Free, &d.memory});
  if (!d.context) return false;
  ZSTD_DCtx_setParameter(d.context, ZSTD_d_windowLogMax, LargestWindowLog);
  return true;
}

void AwaitFrame(ZstdDecoderRecord& d) {
  d.inFrame = false;
  d.headerFilled = 0;
  d.headerWanted = FirstHeaderBytes;
}

StreamResult Failure(size_t result) {
  return ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation ? StreamResult::NoMemory : StreamResult::Damaged;
}

// The header, once whole, checked and handed to the library; false with the call's answer
// where it is refused.
bool BeginFrame(ZstdDecoderRecord& d, StreamResult& r) {
  ZSTD_frameHeader frame;
  r = StreamResult::Damaged;
  if (ZSTD_isError(ZSTD_getFrameHeader(&frame, d.header, d.headerFilled))) return false;
  if (frame.frameType == ZSTD_frame &&
      (frame.windowSize > LargestWindow || frame.dictID != 0 ||
       (frame.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN && frame.frameContentSize > d.outputLeft)))
    return false;
  LowerWindow(d, frame);
  r = StreamResult::NoMemory;
  if (!SetUpContext(d, FrameMemory(frame))) return false;
  uint8_t none;
  ZSTD_inBuffer in{d.header, d.headerFilled, 0};
  ZSTD_outBuffer out{&none, 0, 0};
  size_t result = ZSTD_decompressStream(d.context, &out, &in);
  r = ZSTD_isError(result) ? Failure(result) : StreamResult::Damaged;
  if (ZSTD_isError(result) || in.pos != in.size) return false;
  if (result == 0) AwaitFrame(d);  // an empty skippable frame ends with its header
  else d.inFrame = true;
  return true;
}

// The next frame's header from the input, as many bytes as the library says it has; false
// with the call's answer where more input is wanted or the header is refused.
bool TakeFrameHeader(ZstdDecoderRecord& d, StreamBuffers& io, StreamResult& r) {
  for (;;) {
    size_t missing = d.headerWanted - d.headerFilled;
    d.headerFilled += static_cast<unsigned>(TakeInput(io, d.inputLeft, d.header + d.headerFilled, missing));
    if (d.headerFilled < d.headerWanted) {
      r = d.inputLeft == 0 ? StreamResult::Damaged : StreamResult::NeedsInput;
      return false;
    }
    ZSTD_frameHeader frame;
    size_t wanted = ZSTD_getFrameHeader(&frame, d.header, d.headerFilled);
    if (wanted == 0) return BeginFrame(d, r);
    r = StreamResult::Damaged;
    if (ZSTD_isError(wanted) || wanted > ZstdLargestFrameHeader) return false;
    d.headerWanted = static_cast<unsigned>(wanted);
  }
}

// One call of the library; past the entry's size it may only end its frame.
size_t Step(ZstdDecoderRecord& d, StreamBuffers& io, bool& past, size_t& taken, size_t& written) {
  StreamStep s;
  BeginStep(s, io, d.inputLeft, d.outputLeft);
  ZSTD_inBuffer in{io.input, s.offered, 0};
  ZSTD_outBuffer out{s.output, s.room, 0};
  size_t result = ZSTD_decompressStream(d.context, &out, &in);
  taken = in.pos;
  written = out.pos;
  EndStep(s, io, d.inputLeft, d.outputLeft, taken, written);
  past = s.past;
  return result;
}
}  // namespace

void ZstdDecoderStart(ZstdDecoderRecord& d, uint64_t compressedSize, uint64_t uncompressedSize,
                      MemoryBudgetRecord* budget) {
  d.inputLeft = compressedSize;
  d.outputLeft = uncompressedSize;
  AwaitFrame(d);
  d.context = nullptr;
  DecoderMemoryInit(d.memory, budget);
}

StreamResult ZstdDecode(ZstdDecoderRecord& d, StreamBuffers& io) {
  for (;;) {
    if (!d.inFrame) {
      if (d.inputLeft == 0 && d.headerFilled == 0) return d.outputLeft == 0 ? StreamResult::Ended : StreamResult::Damaged;
      StreamResult r;
      if (!TakeFrameHeader(d, io, r)) return r;
      if (!d.inFrame) continue;
    }
    if (d.outputLeft > 0 && io.outputRoom == 0) return StreamResult::OutputFull;
    bool past;
    size_t taken, written;
    size_t result = Step(d, io, past, taken, written);
    if (ZSTD_isError(result)) return Failure(result);
    if (past && written > 0) return StreamResult::Damaged;
    if (result == 0) {  // the frame ended, and all it holds was written
      AwaitFrame(d);
      continue;
    }
    if (taken == 0 && written == 0)
      return d.inputLeft > 0 && io.inputLeft == 0 ? StreamResult::NeedsInput : StreamResult::Damaged;
  }
}

void ZstdDecoderEnd(ZstdDecoderRecord& d) {
  ZSTD_freeDCtx(d.context);
  d.context = nullptr;
  ReleaseDecoderMemory(d.memory);
}
