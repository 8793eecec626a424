/*
 * Decodes an LZMA entry in pieces with liblzma's raw decoder, fed from whatever input and output
 * room the caller has at each call. LzmaDecoderStart comes first; LzmaDecode then gathers the
 * header, sets the library up from it and steps until the entry's size or its end marker is
 * reached, and is called again after NeedsInput or OutputFull. The record carries the bytes still
 * due on both sides between calls, and LzmaDecoderEnd gives the memory back.
 */
#include "codecs/lzma_decoder.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr unsigned LzmaPropertiesSize = 5;
constexpr uint32_t SmallestDictionary = 4096;  // the library's own least

void* Allocate(void* memory, size_t count, size_t size) {
  // A product that wrapped round would allocate too small a block; null makes the library report
  // LZMA_MEM_ERROR instead.
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return AllocateDecoderMemory(*static_cast<DecoderMemoryRecord*>(memory), count * size);
}

void Free(void* memory, void* block) { FreeDecoderMemory(*static_cast<DecoderMemoryRecord*>(memory), block); }

// The properties' byte holds (pb * 5 + lp) * 9 + lc.
bool ReadProperties(const uint8_t* p, lzma_options_lzma& o) {
  // The largest valid byte is 224 (lc 8, lp 4, pb 4). As an example, 93 gives lc 3, lp 0 and pb 2.
  if (p[0] >= 9 * 5 * 5) return false;
  std::memset(&o, 0, sizeof o);
  o.lc = p[0] % 9;
  o.lp = p[0] / 9 % 5;
  o.pb = p[0] / 45;
  o.dict_size = p[1] | p[2] << 8 | p[3] << 16 | static_cast<uint32_t>(p[4]) << 24;
  return true;
}

// The entry's data cannot refer back further than its own start.
uint32_t DictionaryFor(uint32_t stated, uint64_t entrySize) {
  // A stated 1 MiB for an entry of 10000 bytes becomes 10000, and for one of 100 bytes 4096.
  return static_cast<uint32_t>(std::max<uint64_t>(SmallestDictionary, std::min<uint64_t>(stated, entrySize)));
}

StreamResult SetUpLibrary(LzmaDecoderRecord& d) {
  lzma_options_lzma options;
  if ((d.header[2] | d.header[3] << 8) != LzmaPropertiesSize || !ReadProperties(d.header + 4, options) ||
      options.dict_size > LargestWindow)
    return StreamResult::Damaged;
  // Nothing has been decoded yet, so outputLeft is still the whole entry's size. The stated size
  // was held to LargestWindow before this lowers it.
  options.dict_size = DictionaryFor(options.dict_size, d.outputLeft);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  uint64_t needed = lzma_raw_decoder_memusage(filters);
  if (needed == UINT64_MAX) return StreamResult::Damaged;
  // Has to precede lzma_raw_decoder, which allocates from d.memory through the allocator.
  ReserveDecoderMemory(d.memory, needed);
  d.stream = LZMA_STREAM_INIT;
  d.stream.allocator = &d.allocator;
  switch (lzma_raw_decoder(&d.stream, filters)) {
    case LZMA_OK: d.running = true; return StreamResult::NeedsInput;
    case LZMA_MEM_ERROR: return StreamResult::NoMemory;
    default: return StreamResult::Damaged;
  }
}

StreamResult TakeHeader(LzmaDecoderRecord& d, StreamBuffers& io) {
  size_t missing = LzmaHeaderSize - d.headerFilled;
  // The header may arrive split over several calls; headerFilled remembers how much of it is
  // there.
  d.headerFilled += static_cast<unsigned>(TakeInput(io, d.inputLeft, d.header + d.headerFilled, missing));
  if (d.headerFilled == LzmaHeaderSize) return SetUpLibrary(d);
  return d.inputLeft == 0 ? StreamResult::Damaged : StreamResult::NeedsInput;
}

// One call of the library; past the entry's size it may only find the end marker.
lzma_ret Step(LzmaDecoderRecord& d, StreamBuffers& io, bool& past, size_t& taken, size_t& written) {
  StreamStep s;
  BeginStep(s, io, d.inputLeft, d.outputLeft);
  d.stream.next_in = io.input;
  d.stream.avail_in = s.offered;
  d.stream.next_out = s.output;
  d.stream.avail_out = s.room;
  lzma_ret result = lzma_code(&d.stream, LZMA_RUN);
  taken = s.offered - d.stream.avail_in;
  written = s.room - d.stream.avail_out;
  EndStep(s, io, d.inputLeft, d.outputLeft, taken, written);
  past = s.past;
  return result;
}
}  // namespace

void LzmaDecoderStart(LzmaDecoderRecord& d, uint64_t compressedSize, uint64_t uncompressedSize, bool endMarker,
                      MemoryBudgetRecord* budget) {
  d.inputLeft = compressedSize;
  d.outputLeft = uncompressedSize;
  d.endMarker = endMarker;
  d.headerFilled = 0;
  d.running = false;
  DecoderMemoryInit(d.memory, budget);
  // The allocator points into the record itself, so the record must stay at its address until
  // LzmaDecoderEnd.
  d.allocator = {Allocate, Free, &d.memory};
}

StreamResult LzmaDecode(LzmaDecoderRecord& d, StreamBuffers& io) {
  if (!d.running && d.inputLeft == 0 && d.headerFilled == 0 && d.outputLeft == 0) return StreamResult::Ended;
  if (!d.running) {
    StreamResult r = TakeHeader(d, io);
    // Tests running, not the result, since a successful set-up also answers NeedsInput; decoding
    // then goes on with the input at hand.
    if (!d.running) return r;
  }
  for (;;) {
    // Without its marker a stream has no end of its own but the entry's size; the range
    // coder's last bytes may be unread then, as may whatever follows them.
    if (!d.endMarker && d.outputLeft == 0) return StreamResult::Ended;
    // With the whole size written, a full output is no obstacle: the end marker can still be
    // looked for.
    if (d.outputLeft > 0 && io.outputRoom == 0) return StreamResult::OutputFull;
    bool past;
    size_t taken, written;
    lzma_ret result = Step(d, io, past, taken, written);
    if (past && written > 0) return StreamResult::Damaged;
    // Whatever the library made of the bytes behind the size, they are not the stream's.
    if (!d.endMarker && d.outputLeft == 0) return StreamResult::Ended;
    if (result == LZMA_STREAM_END)
      return d.outputLeft == 0 && d.inputLeft == 0 ? StreamResult::Ended : StreamResult::Damaged;
    if (result == LZMA_MEM_ERROR) return StreamResult::NoMemory;
    // LZMA_BUF_ERROR only says that the library could not progress; the next test decides what
    // that means.
    if (result != LZMA_OK && result != LZMA_BUF_ERROR) return StreamResult::Damaged;
    // Without progress the loop would never end. More input helps only if the entry has some left
    // and the caller's buffer is empty; otherwise the stream is cut short or stuck.
    if (taken == 0 && written == 0)
      return d.inputLeft > 0 && io.inputLeft == 0 ? StreamResult::NeedsInput : StreamResult::Damaged;
  }
}

void LzmaDecoderEnd(LzmaDecoderRecord& d) {
  if (d.running) lzma_end(&d.stream);
  d.running = false;
  // Comes after lzma_end, which frees its blocks through d.memory.
  ReleaseDecoderMemory(d.memory);
}
