// Development filter: raw deflate on standard input, the decoded bytes on standard output,
// through the stub's own decoder.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "codecs/inflate.h"
#include "inflate_host.h"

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
  if (input.size() > UINT32_MAX || !PrepareHostDecoder()) {
    std::fprintf(stderr, "stowly-inflate: %s\n", input.size() > UINT32_MAX ? "input too large" : "out of memory");
    return 1;
  }
  HostRun run = InflateToDescriptor(input.data(), static_cast<uint32_t>(input.size()), STDOUT_FILENO);
  if (run.writeFailed || run.result != InflateOk) {
    std::fprintf(stderr, "stowly-inflate: %s\n", run.writeFailed ? "write failed" : ResultName(run.result));
    return 1;
  }
  return 0;
}
