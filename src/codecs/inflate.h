// Raw deflate decoder (RFC 1951): input through NextByte and the read side of the streams,
// output through InflateWindow and FlushWindow.
#pragma once
#include <cstdint>

enum : int { InflateOk = 0, InflateBadData = 1, InflateBadCode = 2, InflateNoMemory = 3 };

constexpr unsigned WindowSize = 32768;
// The decoder writes into a ring of two windows, each half passed on through FlushWindow as it
// fills: a copy may then write past its match into bytes that no distance reaches any more.
constexpr unsigned WindowRingSize = 2 * WindowSize;
constexpr unsigned InflateWindowAllocation = WindowRingSize + 8;

// The one decoder's state, from the start of a stream to its end.
struct InflateStateRecord {
  uint64_t BitBuffer;  // fetched bits, next bit of the stream in bit 0
  unsigned BitCount;   // valid bits in BitBuffer
  unsigned WindowPos;  // next write position in the ring
  unsigned padBits;    // zero bits fetched past the end of the input; consuming them is an error
};
extern InflateStateRecord InflateState;
// The ring; while FlushWindow runs, the half it passes on.
extern uint8_t* InflateWindow;

int Inflate();
