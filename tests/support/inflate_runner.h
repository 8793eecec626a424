// Runs the decoder the two ways the stub does: into a block in memory, and from input in
// chunks of 64 KiB into a sink that takes the window's halves, as an entry's data are decoded.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/inflate.h"

using Bytes = std::vector<uint8_t>;

struct InflateRun {
  int result;
  Bytes output;
};

// Sets up the program's window and the CRC table once for the test process.
void PrepareDecoder();
InflateRun InflateInMemory(const Bytes& stream, size_t room = 64u << 20);
InflateRun InflateInChunks(const Bytes& stream);
// One part of a split stream, in chunks, ending as `ending` says.
InflateRun InflatePartInChunks(const Bytes& stream, InflateEnding ending);
