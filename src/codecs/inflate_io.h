// What the decoder reads and writes through, and where it reports a failed allocation. The
// program around it defines these: the stub in its streams, other programs in their own.
#pragma once
#include <cstdint>

struct InputStreamRecord {
  const uint8_t* readPos;  // where the next byte is taken
  uint32_t unread;         // bytes still unread at readPos
  uint64_t remaining;      // the entry's data bytes not yet read from ArchiveFile
  bool encrypted;          // chunks are decrypted as they arrive
};
extern thread_local InputStreamRecord InputStream;

// 8 with the byte stored in *byte, or 0 at the end of the input (*byte untouched).
uint16_t NextByte(uint16_t* byte);
// Passes n bytes of InflateWindow on, from `offset`; false when the output takes no more.
bool FlushWindowFrom(uint32_t offset, uint16_t n);
inline bool FlushWindow(uint16_t n) { return FlushWindowFrom(0, n); }
// A table's allocation failed. The stub's report ends the run and does not return; where it
// returns, the table's build answers TableNoMemory.
void ReportDecoderOutOfMemory();
