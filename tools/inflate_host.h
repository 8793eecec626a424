// The decoder's streams for programs other than the stub (the development filter, the
// decoder's fuzzing harness): the input is one block in memory; the output goes into a block
// of the caller's, never past its size, or to a file descriptor with its CRC-32.
#pragma once
#include <cstddef>
#include <cstdint>

struct HostRun {
  int result;
  bool writeFailed;   // the descriptor took less than it was given
  uint64_t produced;  // bytes passed on
  uint32_t crc;       // of the bytes written to a descriptor
};

// The window and the CRC table, once per process; false without memory.
bool PrepareHostDecoder();
HostRun InflateToBlock(const uint8_t* input, uint32_t length, uint8_t* output, size_t room);
HostRun InflateToDescriptor(const uint8_t* input, uint32_t length, int fd);
