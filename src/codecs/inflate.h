// Raw deflate decoder (RFC 1951): input through NextByte and the read side of the streams,
// output through InflateWindow and FlushWindowFrom.
#pragma once
#include <cstdint>

#include "codecs/inflate_io.h"

enum : int { InflateOk = 0, InflateBadData = 1, InflateBadCode = 2, InflateNoMemory = 3 };

constexpr unsigned WindowSize = 32768;
// The decoder writes into a ring of two windows, each half passed on as it fills: a copy may
// then write past its match into bytes that no distance reaches any more. A match begun just
// before the ring's end runs on into the room behind it, and is moved to the ring's start
// once the second half has been passed on.
constexpr unsigned WindowRingSize = 2 * WindowSize;
constexpr unsigned RingOverflow = 320;
constexpr unsigned InflateWindowAllocation = WindowRingSize + RingOverflow;

// A decoder's state from the start of a stream to its end, with the window and the input it
// works on: each thread's decoder is its InflateState over its InflateWindow and InputStream.
struct InflateStateRecord {
  uint64_t BitBuffer;        // fetched bits, next bit of the stream in bit 0
  unsigned BitCount;         // valid bits in BitBuffer
  unsigned WindowPos;        // next write position in the ring, or in the block while direct
  unsigned padBits;          // zero bits fetched past the end of the input; consuming them is an error
  uint8_t* window;           // the ring
  InputStreamRecord* input;  // the chunk being read
  // Output into a block of the caller's, or through FlushWindowFrom. While `direct` the
  // decoder writes the block itself, which is then the window; near the block's end it goes on
  // through the ring, whose halves it passes on into the block.
  bool intoBlock;
  bool direct;
  uint8_t* block;
  uint32_t blockSize;
  uint32_t blockFilled;  // bytes of the block passed on
};
extern thread_local InflateStateRecord InflateState;
extern thread_local uint8_t* InflateWindow;

// One stream with the given decoder. Its output leaves through FlushWindowFrom, whose offsets
// count from the decoder's window, or into the decoder's block, never past its size (a stream
// that would pass it ends with InflateBadData); the block then holds blockFilled bytes.
int InflateWith(InflateStateRecord& decoder);
int Inflate();
// Inflate into a block: with InflateState over InflateWindow and InputStream.
int InflateInto(uint8_t* block, uint32_t size, uint32_t* filled);
