#include "support/inflate_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "codecs/crc32.h"
#include "codecs/inflate.h"
#include "extract/streams.h"

void PrepareDecoder() {
  if (InflateWindow) return;
  BuildCrcTable();
  AllocateStreamBuffers();
}

InflateRun InflateInMemory(const Bytes& stream, size_t room) {
  PrepareDecoder();
  InflateRun run;
  run.output.resize(room);
  run.result = InflateMemory(stream.data(), static_cast<uint32_t>(stream.size()), run.output.data(),
                             static_cast<uint32_t>(room));
  run.output.resize(OutputStream.writePos - run.output.data());
  return run;
}

namespace {
int TemporaryFile(const Bytes& contents) {
  char name[] = "/tmp/stowly-inflate-XXXXXX";
  int fd = mkstemp(name);
  unlink(name);
  if (!contents.empty() && write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) std::abort();
  lseek(fd, 0, SEEK_SET);
  return fd;
}
}  // namespace

InflateRun InflateFromFile(const Bytes& stream) {
  PrepareDecoder();
  ArchiveFile = TemporaryFile(stream);
  OutputFile = TemporaryFile({});
  ResetStreams(static_cast<uint32_t>(stream.size()), false);
  InflateRun run;
  run.result = Inflate();
  UpdateCrc(OutputBuffer, OutputStream.collected);
  WriteOutputBuffer();
  off_t size = lseek(OutputFile, 0, SEEK_END);
  run.output.resize(size);
  if (pread(OutputFile, run.output.data(), size, 0) != size) std::abort();
  close(ArchiveFile);
  close(OutputFile);
  ArchiveFile = OutputFile = HFILE_ERROR;
  return run;
}

