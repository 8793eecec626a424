// Runs the decoder the two ways the stub does: from a block in memory, and from a file in
// 2,048-byte chunks into an output file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct InflateRun {
  int result;
  Bytes output;
};

// Sets up the window and buffers once for the test process.
void PrepareDecoder();
InflateRun InflateInMemory(const Bytes& stream, size_t room = 64u << 20);
InflateRun InflateFromFile(const Bytes& stream);
// An unnamed file in /tmp holding `contents`, at its start.
int TemporaryFile(const Bytes& contents);
// The stub's file path: `size` bytes of `input` from its start in chunks, the output through
// the stub's output buffer (with its CRC-32) to `output`.
int InflateBetweenFiles(int input, uint32_t size, int output);

