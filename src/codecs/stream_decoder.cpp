/*
 * Keeps a stream decoder's accounts: the bytes passed between caller and library, and the heap
 * blocks held against a reservation. Each library call stands between BeginStep and EndStep, which
 * take the same buffers and remaining counts. Memory is reserved before the first allocation and
 * released after the last block is freed.
 */
#include "codecs/stream_decoder.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel.h"

void DecoderMemoryInit(DecoderMemoryRecord& m, MemoryBudgetRecord* budget) {
  m.budget = budget;
  m.reserved = m.held = m.peak = 0;
}

void ReserveDecoderMemory(DecoderMemoryRecord& m, uint64_t bytes) {
  // Waiting for a new share while still holding the old one could mean waiting on itself for ever.
  ReleaseDecoderMemory(m);
  if (m.budget) ReserveMemory(*m.budget, bytes);
  m.reserved = bytes;
}

void ReleaseDecoderMemory(DecoderMemoryRecord& m) {
  if (m.budget && m.reserved > 0) ReleaseMemory(*m.budget, m.reserved);
  m.reserved = 0;
}

void* AllocateDecoderMemory(DecoderMemoryRecord& m, size_t bytes) {
  if (bytes > m.reserved - m.held || bytes > UINT32_MAX) return nullptr;
  void* block = GlobalAlloc(GMEM_FIXED, static_cast<DWORD>(bytes));
  if (!block) return nullptr;
  // Counts the block's real size, which may exceed the request; FreeDecoderMemory subtracts the
  // same figure, reading it before the block goes.
  m.held += GlobalSize(block);
  if (m.held > m.peak) m.peak = m.held;
  return block;
}

void FreeDecoderMemory(DecoderMemoryRecord& m, void* block) {
  if (!block) return;
  m.held -= GlobalSize(block);
  GlobalFree(block);
}

void BeginStep(StreamStep& s, const StreamBuffers& io, uint64_t inputLeft, uint64_t outputLeft) {
  s.past = outputLeft == 0;
  // Compared in 64 bits, so a large entry's size is not cut short first; the result never exceeds
  // the caller's size_t.
  s.offered = static_cast<size_t>(std::min<uint64_t>(io.inputLeft, inputLeft));
  s.room = s.past ? 1 : static_cast<size_t>(std::min<uint64_t>(io.outputRoom, outputLeft));
  s.output = s.past ? &s.spare : io.output;
}

void EndStep(const StreamStep& s, StreamBuffers& io, uint64_t& inputLeft, uint64_t& outputLeft, size_t taken,
             size_t written) {
  io.input += taken;
  io.inputLeft -= taken;
  inputLeft -= taken;
  // The spare byte lies outside the caller's buffer and outputLeft is already 0, so subtracting
  // from it would wrap.
  if (s.past) return;
  io.output += written;
  io.outputRoom -= written;
  outputLeft -= written;
}

size_t TakeInput(StreamBuffers& io, uint64_t& inputLeft, uint8_t* into, size_t wanted) {
  size_t n = static_cast<size_t>(std::min<uint64_t>({wanted, io.inputLeft, inputLeft}));
  if (n == 0) return 0;  // the input may be no buffer at all
  std::memcpy(into, io.input, n);
  io.input += n;
  io.inputLeft -= n;
  inputLeft -= n;
  return n;
}
