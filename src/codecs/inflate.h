// Raw deflate decoder (RFC 1951): input from a byte source, output into a sink or a block of
// the caller's, through a window of the caller's.
#pragma once
#include <cstdint>

#include "codecs/byte_streams.h"

enum : int { InflateOk = 0, InflateBadData = 1, InflateBadCode = 2, InflateNoMemory = 3 };

constexpr unsigned WindowSize = 32768;
// The decoder writes into a ring of two windows, each half passed on as it fills: a copy may
// then write past its match into bytes that no distance reaches any more. A match begun just
// before the ring's end runs on into the room behind it, and is moved to the ring's start
// once the second half has been passed on.
constexpr unsigned WindowRingSize = 2 * WindowSize;
constexpr unsigned RingOverflow = 320;
constexpr unsigned InflateWindowAllocation = WindowRingSize + RingOverflow;

// Where a stream's decoding ends: at its final block, the input behind it not read; or, for the
// parts of a stream that the caller decodes apart, at the end of the part's input: behind a
// stored block and with no final block for a part before the last, behind the final block and
// the spare bits of its last byte for the last part.
enum class InflateEnding : uint8_t { FinalBlock, PartBeforeLast, LastPart };

// A decoder's state from the start of a stream to its end, with the window, the input and the
// output it works on: a record of the caller's, one for each thread that decodes.
struct InflateStateRecord {
  uint64_t BitBuffer;        // fetched bits, next bit of the stream in bit 0
  unsigned BitCount;         // valid bits in BitBuffer
  unsigned WindowPos;        // next write position in the ring, or in the block while direct
  unsigned padBits;          // zero bits fetched past the end of the input; consuming them is an error
  // A whole window of the stream's output lies behind the write position, so that no distance
  // reaches before the stream's start; until then one that does is damage.
  bool windowFilled;
  uint8_t* window;           // the ring, InflateWindowAllocation bytes
  ByteSourceRecord* input;   // the chunk being read
  ByteSinkRecord* output;    // where the ring's halves go, unless into a block
  // Output into a block of the caller's, or into the sink. While `direct` the decoder writes
  // the block itself, which is then the window; near the block's end it goes on through the
  // ring, whose halves it passes on into the block.
  bool intoBlock;
  bool direct;
  uint8_t* block;
  uint32_t blockSize;
  uint32_t blockFilled;  // bytes of the block passed on
  InflateEnding ending;
};
// The program thread's window, allocated at start-up.
extern uint8_t* InflateWindow;

// One stream with the given decoder, its window, input and output set. Its output goes to the
// sink, or into the decoder's block, never past its size (a stream that would pass it ends
// with InflateBadData); the block then holds blockFilled bytes. A table that cannot be
// allocated ends it with InflateNoMemory.
int InflateWith(InflateStateRecord& decoder);
// One stream from `input` into `output` through `window`.
int Inflate(InflateStateRecord& decoder, uint8_t* window, ByteSourceRecord& input, ByteSinkRecord& output);
// One part of a stream that its writer split where the parts decode on their own (a stream of
// one part is its last part), a stream of its own as every stream is (a distance that reaches
// before its start is InflateBadData): a part that does not end as `ending` says is
// InflateBadData too.
int InflatePart(InflateStateRecord& decoder, uint8_t* window, ByteSourceRecord& input, ByteSinkRecord& output,
                InflateEnding ending);
// One stream from `input` into a block of `size` bytes; *filled is how many it holds.
int InflateInto(InflateStateRecord& decoder, uint8_t* window, ByteSourceRecord& input, uint8_t* block, uint32_t size,
                uint32_t* filled);
