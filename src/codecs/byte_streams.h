// What a decoder reads from and writes to: a source of bytes in chunks and a sink that takes
// them. Their owner, the program around the decoder, gives each its function, so that the
// codecs call nothing of it by name, and each thread's decoder works on streams of its own.
#pragma once
#include <cstdint>

struct ByteSourceRecord {
  const uint8_t* readPos;  // where the next byte is taken
  uint32_t unread;         // bytes still unread at readPos
  // Puts the next chunk at readPos and returns its length, 0 at the end of the input; it may
  // end the program's work instead of returning. None: the bytes at readPos are all there are.
  uint32_t (*refill)(ByteSourceRecord& source);
  void* owner;  // the record of the owner's that holds the source
};

struct ByteSinkRecord {
  // Takes `count` bytes; false where it takes no more.
  bool (*take)(ByteSinkRecord& sink, const uint8_t* bytes, uint32_t count);
  void* owner;
};

// 8 with the next byte stored in *byte, or 0 at the end of the input (*byte untouched).
inline uint16_t NextByte(ByteSourceRecord& source, uint16_t* byte) {
  if (source.unread == 0 && (!source.refill || source.refill(source) == 0)) return 0;
  *byte = *source.readPos++;
  source.unread--;
  return 8;
}
