/*
 * Runs the decoder on a block in memory, with its output going into a caller's block or through
 * the window to a descriptor. Both ways load InputStream, decode and clear it again; NextByte
 * hands out the input, and FlushWindowFrom checksums and writes pieces of the window.
 * PrepareHostDecoder must have succeeded first. `sink` is one for the process, so runs to a
 * descriptor must not overlap.
 */
#include "inflate_host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "codecs/crc32.h"
#include "codecs/inflate.h"
#include "codecs/inflate_io.h"
#include "platform/kernel.h"

thread_local InputStreamRecord InputStream;

// The tables' allocation failing is the only fatal error the decoder knows.
void ReportDecoderOutOfMemory() {
  std::fprintf(stderr, "out of memory\n");
  std::exit(1);
}

namespace {
// Where the output of a stream through the ring goes.
struct Sink {
  int fd;
  bool failed;
  uint64_t produced;
} sink;

bool WriteAll(const uint8_t* bytes, size_t n) {
  // write may take fewer bytes than offered, so the rest is offered again.
  while (n > 0) {
    ssize_t done = write(sink.fd, bytes, n);
    if (done <= 0) return false;
    bytes += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

}  // namespace

uint16_t NextByte(uint16_t* byte) {
  // The return value counts the bits delivered; 0 marks the end of the input and leaves *byte
  // untouched.
  if (InputStream.unread == 0) return 0;
  *byte = *InputStream.readPos++;
  InputStream.unread--;
  return 8;
}

bool FlushWindowFrom(uint32_t offset, uint16_t n) {
  const uint8_t* from = InflateWindow + offset;
  UpdateCrc(from, n);
  if (!WriteAll(from, n)) {
    sink.failed = true;
    return false;
  }
  sink.produced += n;
  return true;
}

bool PrepareHostDecoder() {
  if (InflateWindow) return true;
  BuildCrcTable();
  // Larger than the local heap takes: a global block, locked once.
  InflateWindow = static_cast<uint8_t*>(GlobalLock(GlobalAlloc(GPTR, InflateWindowAllocation)));
  return InflateWindow != nullptr;
}

HostRun InflateToBlock(const uint8_t* input, uint32_t length, uint8_t* output, size_t room) {
  InputStream = {input, length, 0, false};
  uint32_t filled = 0;
  int result = InflateInto(output, room < UINT32_MAX ? static_cast<uint32_t>(room) : UINT32_MAX, &filled);
  InputStream = {};
  return {result, false, filled, 0};
}

HostRun InflateToDescriptor(const uint8_t* input, uint32_t length, int fd) {
  sink = {fd, false, 0};
  InputStream = {input, length, 0, false};
  // CRC-32 starts from all ones and is inverted at the end, so empty output gives 0.
  CrcValue = 0xFFFFFFFFu;
  int result = Inflate();
  InputStream = {};
  return {result, sink.failed, sink.produced, ~CrcValue};
}
