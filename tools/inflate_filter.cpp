// Development filter: raw deflate on standard input, the decoded bytes on standard output,
// through the stub's own decoder.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "codecs/inflate.h"
#include "inflate_host.h"

namespace {
// Any code other than the three named is reported as lack of memory.
const char* ResultName(int result) {
  switch (result) {
    case InflateOk: return "InflateOk";
    case InflateBadData: return "InflateBadData";
    case InflateBadCode: return "InflateBadCode";
    default: return "InflateNoMemory";
  }
}

// Standard input as one block: a regular file mapped as it is, anything else read whole.
struct Input {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  std::vector<uint8_t> read;
};

void ReadAll(int fd, Input& input) {
  struct stat info;
  // mmap refuses a length of zero, so an empty file goes to the read loop, as do pipes and files
  // whose mapping fails. A mapping stays in place until the process ends, because Input only
  // points at it.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    void* mapped = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped != MAP_FAILED) {
      input.bytes = static_cast<const uint8_t*>(mapped);
      input.size = static_cast<size_t>(info.st_size);
      return;
    }
  }
  ssize_t got;
  do {
    size_t filled = input.read.size();
    // Grown before each read and cut back to what arrived: 100 bytes after a full 65536 leave
    // 65636.
    input.read.resize(filled + 65536);
    got = read(fd, input.read.data() + filled, 65536);
    input.read.resize(filled + (got > 0 ? static_cast<size_t>(got) : 0));
  } while (got > 0);
  // Taken after the last resize, since a resize may move the vector's storage.
  input.bytes = input.read.data();
  input.size = input.read.size();
}
}  // namespace

int main() {
  Input input;
  ReadAll(STDIN_FILENO, input);
  // The decoder takes a 32-bit length, so 4 GiB or more is refused before the cast below.
  if (input.size > UINT32_MAX || !PrepareHostDecoder()) {
    std::fprintf(stderr, "stowly-inflate: %s\n", input.size > UINT32_MAX ? "input too large" : "out of memory");
    return 1;
  }
  HostRun run = InflateToDescriptor(input.bytes, static_cast<uint32_t>(input.size), STDOUT_FILENO);
  if (run.writeFailed || run.result != InflateOk) {
    std::fprintf(stderr, "stowly-inflate: %s\n", run.writeFailed ? "write failed" : ResultName(run.result));
    return 1;
  }
  return 0;
}
