// What the decoders of an entry's LZMA or Zstandard stream share: the answers to a call, the
// caller's buffers, and the memory a stream's decoder holds. A stream is bounded by its entry's
// sizes: one that ends early, runs past them or never ends is damaged. A decoder takes its
// memory through the platform's global heap, no more than it has reserved from the shared
// budget (where it was given one), and only once the stream's first bytes have said how much.
#pragma once
#include <cstddef>
#include <cstdint>

#include "codecs/memory_budget.h"

enum class StreamResult {
  NeedsInput,  // the input is used up and the stream goes on
  OutputFull,  // the output is full and more is to come
  Ended,       // the stream ended where the entry's sizes say it does
  Damaged,
  NoMemory,
};

// The caller's buffers for a call: the decoder takes from the input and fills the output, and
// moves both on past what it took and wrote.
struct StreamBuffers {
  const uint8_t* input;
  size_t inputLeft;
  uint8_t* output;
  size_t outputRoom;
};

// What one call of a library is offered: the caller's input within what is left of the entry's,
// and the caller's output within what is left of its size, or one spare byte past it (where a
// byte written is damage).
struct StreamStep {
  size_t offered, room;
  uint8_t* output;
  bool past;
  uint8_t spare;
};
void BeginStep(StreamStep& s, const StreamBuffers& io, uint64_t inputLeft, uint64_t outputLeft);
// The library took `taken` bytes and wrote `written`: the buffers and what is left move on.
void EndStep(const StreamStep& s, StreamBuffers& io, uint64_t& inputLeft, uint64_t& outputLeft, size_t taken,
             size_t written);
// Up to `wanted` bytes of the input within the entry's into `into`; how many.
size_t TakeInput(StreamBuffers& io, uint64_t& inputLeft, uint8_t* into, size_t wanted);

// An LZMA dictionary or a Zstandard window beyond this is taken for damage.
constexpr uint64_t LargestWindow = uint64_t{64} << 20;

struct DecoderMemoryRecord {
  MemoryBudgetRecord* budget;  // shared with the other decoders, or none
  uint64_t reserved;           // the most the decoder may hold
  uint64_t held, peak;
};

void DecoderMemoryInit(DecoderMemoryRecord& m, MemoryBudgetRecord* budget);
// Holds `bytes` of the budget for the allocations to come, waiting its turn; what was reserved
// before is given back first (the decoder must hold nothing then).
void ReserveDecoderMemory(DecoderMemoryRecord& m, uint64_t bytes);
// Gives the reservation back; the decoder holds nothing.
void ReleaseDecoderMemory(DecoderMemoryRecord& m);
// nullptr where the reservation has no room for it, or the heap none.
void* AllocateDecoderMemory(DecoderMemoryRecord& m, size_t bytes);
void FreeDecoderMemory(DecoderMemoryRecord& m, void* block);
