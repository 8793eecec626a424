/*
 * Runs the inflate decoder over a stream held in memory and returns its result with the bytes
 * produced. The stream goes in whole, with output into a buffer of fixed room, or in chunks, with
 * output appended through a sink. Both ways share one decoder state and window, so runs must not
 * overlap.
 */
#include "support/inflate_runner.h"

#include <algorithm>

#include "codecs/crc32.h"
#include "codecs/inflate.h"
#include "platform/kernel.h"

namespace {
InflateStateRecord decoder;

// The stream handed over a chunk at a time, the decoder reading the bytes near each chunk's end
// one by one, as it reads an entry's data.
struct ChunkedSource {
  ByteSourceRecord source;
  const Bytes* stream;
  size_t at;
};

// A stream of 150,000 bytes comes as 65,536, 65,536 and 18,928 bytes; further calls return 0.
uint32_t NextChunk(ByteSourceRecord& source) {
  ChunkedSource& c = *static_cast<ChunkedSource*>(source.owner);
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(c.stream->size() - c.at, 65536));
  source.readPos = c.stream->data() + c.at;
  source.unread = n;
  c.at += n;
  return n;
}

bool TakeIntoBytes(ByteSinkRecord& sink, const uint8_t* bytes, uint32_t count) {
  Bytes& out = *static_cast<Bytes*>(sink.owner);
  out.insert(out.end(), bytes, bytes + count);
  return true;
}
}  // namespace

void PrepareDecoder() {
  // A window already set means the table and block are kept from an earlier run.
  if (InflateWindow) return;
  BuildCrcTable();
  InflateWindow = static_cast<uint8_t*>(GlobalLock(GlobalAlloc(GPTR, InflateWindowAllocation)));
}

InflateRun InflateInMemory(const Bytes& stream, size_t room) {
  PrepareDecoder();
  InflateRun run;
  run.output.resize(room);
  ByteSourceRecord source{stream.data(), static_cast<uint32_t>(stream.size()), nullptr, nullptr};
  uint32_t filled = 0;
  run.result = InflateInto(decoder, InflateWindow, source, run.output.data(), static_cast<uint32_t>(room), &filled);
  // Drops the part of the room the decoder did not report as filled.
  run.output.resize(filled);
  return run;
}

namespace {
InflateRun InflateWithChunks(const Bytes& stream, const InflateEnding* ending) {
  PrepareDecoder();
  InflateRun run;
  ChunkedSource chunks{{nullptr, 0, NextChunk, nullptr}, &stream, 0};
  // NextChunk finds the stream and its position through this pointer, so it must be set before
  // decoding.
  chunks.source.owner = &chunks;
  ByteSinkRecord sink{TakeIntoBytes, &run.output};
  run.result = ending ? InflatePart(decoder, InflateWindow, chunks.source, sink, *ending)
                      : Inflate(decoder, InflateWindow, chunks.source, sink);
  return run;
}
}  // namespace

InflateRun InflateInChunks(const Bytes& stream) { return InflateWithChunks(stream, nullptr); }

InflateRun InflatePartInChunks(const Bytes& stream, InflateEnding ending) { return InflateWithChunks(stream, &ending); }
