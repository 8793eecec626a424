/*
 * Sets up the stub's global state inside the test process and runs its inflate path between two
 * file descriptors. PrepareStubInProcess works only once; UseLanguageInProcess calls it first,
 * while InflateOnTheFilePath leaves that to its caller. Output is checksummed and written before
 * its buffer is emptied, and a failure aborts the process.
 */
#include "support/stub_in_process.h"

#include <unistd.h>

#include <cstdlib>

#include "codecs/crc32.h"
#include "core/catalogue.h"
#include "core/stub_state.h"
#include "extract/archive_reader.h"
#include "extract/program_streams.h"
#include "platform/language.h"
#include "startup/unpack_catalogue.h"
#include "ui/meter.h"

void PrepareStubInProcess() {
  static bool prepared;
  if (prepared) return;
  prepared = true;
  BuildCrcTable();
  AllocateStreamBuffers();
  static char message[MessageBufferSize], caption[DialogCaptionSize];
  MessageBuffer = message;
  DialogCaption = caption;
  UnpackCatalogue();
  RegisterMeterClass(nullptr);
}

void UseLanguageInProcess(size_t language) {
  PrepareStubInProcess();
  if (language == InterfaceLanguage()) return;
  // Text 0 serves as the address of the whole catalogue, which must be freed before
  // UnpackCatalogue puts another in its place.
  LocalFree(const_cast<char*>(CatalogueText(static_cast<TextId>(0))));
  SetInterfaceLanguage(language);
  UnpackCatalogue();
}

int TemporaryFile(const Bytes& contents) {
  char name[] = "/tmp/stowly-inflate-XXXXXX";
  int fd = mkstemp(name);
  // Without a name the file lasts until its descriptor is closed, which is left to the caller.
  unlink(name);
  if (!contents.empty() && write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) std::abort();
  lseek(fd, 0, SEEK_SET);
  return fd;
}

namespace {
void NothingBeforeAChunk(StreamsRecord&) {}
void WriteOut(StreamsRecord& s, uint32_t) {
  UpdateOutputCrc(s);
  if (!WriteCollected(s)) std::abort();
  EmptyOutputBuffer(s);
}
[[noreturn]] void Abort(StreamsRecord&, EntryFailure) { std::abort(); }
const StreamCallsRecord FilePathCalls = {NothingBeforeAChunk, WriteOut, Abort};
}  // namespace

int InflateOnTheFilePath(int input, uint32_t size, int output) {
  static StreamsRecord streams;
  // The static record keeps its window between calls, so the allocation happens once and calls
  // must not overlap.
  if (!streams.window) AllocateStreams(streams, FilePathCalls);
  EntryPlan plan{};
  plan.header.method = MethodDeflated;
  plan.compressedSize = size;
  plan.uncompressedSize = UINT64_MAX;
  ArchiveFile = input;
  StartEntryStreams(streams, plan, output);
  int result = Inflate(streams.decoder, streams.window, streams.input.source, streams.output.sink);
  FlushLastOutput(streams);
  ArchiveFile = HFILE_ERROR;
  return result;
}
