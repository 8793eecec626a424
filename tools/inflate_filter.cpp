// Development filter: raw deflate on standard input, the decoded bytes on standard output,
// through the stub's own decoder and output stream.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "codecs/inflate.h"
#include "extract/streams.h"
#include "platform/kernel.h"

namespace {
const char* ResultName(int result) {
  switch (result) {
    case InflateOk: return "InflateOk";
    case InflateBadData: return "InflateBadData";
    case InflateBadCode: return "InflateBadCode";
    default: return "InflateNoMemory";
  }
}

std::vector<uint8_t> ReadAll(int fd) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  return bytes;
}
}  // namespace

int main() {
  std::vector<uint8_t> input = ReadAll(STDIN_FILENO);
  InflateWindow = static_cast<uint8_t*>(LocalAlloc(LPTR, InflateWindowAllocation));
  OutputBuffer = static_cast<uint8_t*>(LocalAlloc(LPTR, StreamBufferAllocation));
  ResetStreams(0, false);
  // The whole input is one chunk; the output leaves buffer by buffer.
  InputStream.readPos = input.data();
  InputStream.unread = static_cast<uint32_t>(input.size());
  OutputFile = STDOUT_FILENO;
  int result = InflateBadData;
  int aborted = Catch([&] {
    result = Inflate();
    if (result == InflateOk) WriteOutputBuffer();
  });
  if (aborted || result != InflateOk) {
    std::fprintf(stderr, "stowly-inflate: %s\n", aborted ? "write failed" : ResultName(result));
    return 1;
  }
  return 0;
}
