// What the decoder reads and writes through. The program around it defines these: the stub
// in its streams, other programs in their own.
#pragma once
#include <cstdint>

struct InputStreamRecord {
  const uint8_t* readPos;  // where the next byte is taken
  uint32_t unread;         // bytes still unread at readPos
  uint32_t remaining;      // the entry's data bytes not yet read from ArchiveFile
  bool encrypted;          // chunks are decrypted as they arrive
};
extern InputStreamRecord InputStream;

// 8 with the byte stored in *byte, or 0 at the end of the input (*byte untouched).
uint16_t NextByte(uint16_t* byte);
// Passes the first n bytes of InflateWindow on; false when the output takes no more.
bool FlushWindow(uint16_t n);
