/*
 * Runs the decoder on a memory block or between two file descriptors and collects its result code
 * and output. Both ways work through the decoder's global streams and handles, so runs must not
 * overlap.
 */
#include "support/inflate_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "codecs/crc32.h"
#include "codecs/inflate.h"
#include "extract/streams.h"

void PrepareDecoder() {
  // A window that is already set marks the setup as done.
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
  // The write position shows how much was produced, so the unused room is cut off, also after a
  // failed run.
  run.output.resize(OutputStream.writePos - run.output.data());
  return run;
}

int TemporaryFile(const Bytes& contents) {
  char name[] = "/tmp/stowly-inflate-XXXXXX";
  int fd = mkstemp(name);
  // The unlinked file lives on until its descriptor is closed, which is up to the caller.
  unlink(name);
  if (!contents.empty() && write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) std::abort();
  lseek(fd, 0, SEEK_SET);
  return fd;
}

int InflateBetweenFiles(int input, uint32_t size, int output) {
  PrepareDecoder();
  ArchiveFile = input;
  OutputFile = output;
  lseek(input, 0, SEEK_SET);
  ResetStreams(size, false);
  int result = Inflate();
  // Must run before OutputFile is reset, or the output still buffered would have nowhere to go.
  FlushLastOutput();
  ArchiveFile = OutputFile = HFILE_ERROR;
  return result;
}

InflateRun InflateFromFile(const Bytes& stream) {
  int input = TemporaryFile(stream);
  int output = TemporaryFile({});
  InflateRun run;
  run.result = InflateBetweenFiles(input, static_cast<uint32_t>(stream.size()), output);
  off_t size = lseek(output, 0, SEEK_END);
  run.output.resize(size);
  if (pread(output, run.output.data(), size, 0) != size) std::abort();
  close(input);
  close(output);
  return run;
}

