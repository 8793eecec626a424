// Raw deflate decoder (RFC 1951): input through NextByte and the read side of the streams,
// output through InflateWindow and FlushWindow.
#pragma once
#include <cstdint>

enum : int { InflateOk = 0, InflateBadData = 1, InflateBadCode = 2, InflateNoMemory = 3 };

constexpr unsigned WindowSize = 32768;
constexpr unsigned InflateWindowAllocation = 32776;

// The one decoder's state, from the start of a stream to its end.
struct InflateStateRecord {
  uint64_t BitBuffer;  // fetched bits, next bit of the stream in bit 0
  unsigned BitCount;   // valid bits in BitBuffer
  unsigned WindowPos;  // next write position in InflateWindow
  unsigned padBits;    // zero bits fetched past the end of the input; consuming them is an error
};
extern InflateStateRecord InflateState;
extern uint8_t* InflateWindow;

int Inflate();
