// The streams' buffers: their sizes, and the global blocks they live in (larger than the local
// heap takes, locked once).
#pragma once
#include <cstdint>

#include "platform/kernel.h"

// Input comes in chunks of at most InputChunkSize bytes, output leaves in buffers of
// OutputBufferSize bytes; a stream buffer's block has room for either with a little to spare.
constexpr uint32_t InputChunkSize = 65536;
constexpr uint32_t OutputBufferSize = 65536;
constexpr unsigned StreamBufferAllocation = 65556;
// A run's progress grows in steps of the buffers of 16-bit systems, 2,048 bytes: an entry's
// last, partial buffer counts in whole steps, so that the meter moves as it did with them.
constexpr uint32_t ProgressStep = 2048;

// nullptr where there is none to be had.
inline uint8_t* GlobalBuffer(DWORD size) { return static_cast<uint8_t*>(GlobalLock(GlobalAlloc(GPTR, size))); }
// Takes nullptr too, and leaves it.
inline void FreeGlobalBuffer(uint8_t*& buffer) {
  if (buffer) GlobalFree(GlobalHandle(buffer));
  buffer = nullptr;
}
