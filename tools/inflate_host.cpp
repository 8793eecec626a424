/*
 * Runs the inflate decoder over a block in memory, with its output going to another block or a
 * file descriptor. PrepareHostDecoder has to succeed first, as it makes the window and the CRC
 * table. Both kinds of run share one decoder record and one window, so they must not overlap.
 */
#include "inflate_host.h"

#include <unistd.h>

#include "codecs/crc32.h"
#include "codecs/inflate.h"
#include "platform/kernel.h"

namespace {
InflateStateRecord decoder;

// Where the output of a stream through the ring goes.
struct DescriptorSink {
  ByteSinkRecord sink;
  int fd;
  bool failed;
  uint64_t produced;
  uint32_t crc;
};

bool WriteAll(int fd, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    // write may take only part of the bytes; the loop goes on with the rest.
    ssize_t done = write(fd, bytes, n);
    if (done <= 0) return false;
    bytes += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

bool TakeIntoDescriptor(ByteSinkRecord& sink, const uint8_t* bytes, uint32_t n) {
  DescriptorSink& d = *static_cast<DescriptorSink*>(sink.owner);
  d.crc = CrcUpdate(d.crc, bytes, n);
  if (!WriteAll(d.fd, bytes, n)) {
    d.failed = true;
    return false;
  }
  d.produced += n;
  return true;
}
}  // namespace

bool PrepareHostDecoder() {
  if (InflateWindow) return true;
  BuildCrcTable();
  // Larger than the local heap takes: a global block, locked once.
  InflateWindow = static_cast<uint8_t*>(GlobalLock(GlobalAlloc(GPTR, InflateWindowAllocation)));
  return InflateWindow != nullptr;
}

HostRun InflateToBlock(const uint8_t* input, uint32_t length, uint8_t* output, size_t room) {
  ByteSourceRecord source{input, length, nullptr, nullptr};
  uint32_t filled = 0;
  // The decoder counts room in 32 bits; a larger block is offered as UINT32_MAX bytes instead of a
  // truncated size.
  int result = InflateInto(decoder, InflateWindow, source, output, room < UINT32_MAX ? static_cast<uint32_t>(room) : UINT32_MAX, &filled);
  return {result, false, filled, 0};
}

HostRun InflateToDescriptor(const uint8_t* input, uint32_t length, int fd) {
  ByteSourceRecord source{input, length, nullptr, nullptr};
  DescriptorSink d{{TakeIntoDescriptor, nullptr}, fd, false, 0, 0xFFFFFFFFu};
  d.sink.owner = &d;
  int result = Inflate(decoder, InflateWindow, source, d.sink);
  // The CRC starts from all ones and is inverted here, so an empty output gives 0.
  return {result, d.failed, d.produced, ~d.crc};
}
