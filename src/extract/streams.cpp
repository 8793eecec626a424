#include "extract/streams.h"

#include <cstring>

#include "codecs/crc32.h"
#include "codecs/inflate.h"
#include "core/fatal.h"
#include "extract/entries_ahead.h"
#include "extract/entry.h"
#include "extract/walker.h"
#include "extract/workers.h"

thread_local InputStreamRecord InputStream;
thread_local OutputStreamRecord OutputStream;
RunProgressRecord RunProgress;
thread_local bool MemoryMode;
thread_local uint8_t* InputBuffer;
thread_local uint8_t* OutputBuffer;
HFILE ArchiveFile = HFILE_ERROR;
thread_local HFILE OutputFile = HFILE_ERROR;
EncryptedInputRecord EncryptedInput;
char OutputTemporary[TemporaryPathSize];

uint8_t* GlobalBuffer(DWORD size) { return static_cast<uint8_t*>(GlobalLock(GlobalAlloc(GPTR, size))); }

void FreeGlobalBuffer(uint8_t*& buffer) {
  if (buffer) GlobalFree(GlobalHandle(buffer));
  buffer = nullptr;
}

bool AllocateStreamBuffers() {
  InflateWindow = GlobalBuffer(InflateWindowAllocation);
  InputBuffer = GlobalBuffer();
  OutputBuffer = GlobalBuffer();
  bool allocated = AllocateEncryptedInput(EncryptedInput);
  return InflateWindow && InputBuffer && OutputBuffer && allocated;
}

void FreeStreamBuffers() {
  FreeEncryptedInput(EncryptedInput);
  FreeGlobalBuffer(InflateWindow);
  FreeGlobalBuffer(InputBuffer);
  FreeGlobalBuffer(OutputBuffer);
}

uint16_t NextByte(uint16_t* byte) {
  if (InputStream.unread == 0 && (MemoryMode || RefillInput() == 0)) return 0;
  *byte = *InputStream.readPos++;
  InputStream.unread--;
  return 8;
}

bool AllZeros(const uint8_t* bytes, uint32_t count) {
  uint64_t any = 0;
  for (uint32_t at = 0; at + 8 <= count; at += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    any |= word;
    if ((at & 4095) == 0 && any) return false;
  }
  return any == 0;
}

uint32_t NextInputChunkLength() { return InputStream.remaining < InputChunkSize ? static_cast<uint32_t>(InputStream.remaining) : InputChunkSize; }

uint32_t RefillInput() {
  if (WorkerJob) return RefillWorkerInput();
  InputStream.unread = 0;
  if (InputStream.encrypted) return RefillEncryptedInput(EncryptedInput);
  uint32_t n = NextInputChunkLength();
  if (n && FileReadLarge(ArchiveFile, InputBuffer, n) != static_cast<int32_t>(n)) ReportReadError();
  InputStream.remaining -= n;
  InputStream.readPos = InputBuffer;
  InputStream.unread = n;
  return n;
}

// A whole buffer of zeros is skipped over, a hole in the file, instead of written: an entry of
// zeros (a disk image, a sparse file the maker packed) costs neither the time nor the disk.
bool WriteCollected() {
  uint32_t n = OutputStream.collected;
  OutputStream.endsInHole = n == OutputBufferSize && AllZeros(OutputBuffer, n);
  bool done = OutputStream.endsInHole ? FileSkip(OutputFile, n) != FileSeekFailed
                                      : FileWriteLarge(OutputFile, OutputBuffer, n) == static_cast<int32_t>(n);
  if (done) OutputStream.passed += n;
  return done;
}

bool WriteCollectedAgain() {
  // A write that failed part-way left the file behind what it took.
  return FileSeekLarge(OutputFile, OutputStream.passed, 0) == OutputStream.passed && WriteCollected();
}

// Output beyond the declared size is damage, stopped before it can fill the disk.
void TakeOutputRoom() {
  if (OutputStream.collected > OutputStream.room) ReportDamagedEntry();
  OutputStream.room -= OutputStream.collected;
}

void WriteOutputBuffer() {
  TakeOutputRoom();
  // The files that workers fill take room on the disk too: where it is full, they are let go
  // first, so that the disk is as full as a run on one thread finds it.
  if (!WriteCollected() && (!LetGoEntriesAhead() || !WriteCollectedAgain())) ReportWriteError();
  PollRunForAbort();
}

void DiscardOutputFile() {
  if (OutputFile != HFILE_ERROR) FileClose(OutputFile);
  OutputFile = HFILE_ERROR;
  if (OutputTemporary[0]) FileDelete(OutputTemporary);
  OutputTemporary[0] = 0;
}

namespace {
void PassOutputOn(uint32_t counted) {
  if (WorkerJob) return PassWorkerOutputOn(counted);
  RunProgress.bytesDone += counted;
  ReportRunProgress();
  UpdateCrc(OutputBuffer, OutputStream.collected);
  WriteOutputBuffer();
  OutputStream.writePos = OutputBuffer;
  OutputStream.collected = 0;
}
}  // namespace

// Only the file side collects: in MemoryMode the window goes straight into the caller's block.
void FlushOutput() { PassOutputOn(OutputStream.collected); }

void FlushLastOutput() {
  if (OutputStream.collected) PassOutputOn(OutputStream.collected / ProgressStep * ProgressStep);
  if (!OutputStream.endsInHole) return;
  // The file's last byte is written, so that it has its length.
  const uint8_t zero = 0;
  uint64_t end = FileSeekLarge(OutputFile, 0, 1);
  if (end == FileSeekFailed || FileSeekLarge(OutputFile, end - 1, 0) != end - 1 || FileWriteLarge(OutputFile, &zero, 1) != 1)
    ReportWriteError();
  OutputStream.endsInHole = false;
}

// The file side only: in MemoryMode the decoder writes the caller's block itself.
bool FlushWindowFrom(uint32_t offset, uint16_t n) {
  for (const uint8_t* from = InflateWindow + offset; n > 0;) {
    uint32_t piece = OutputBufferSize - OutputStream.collected;
    if (piece > n) piece = n;
    std::memcpy(OutputStream.writePos, from, piece);
    OutputStream.writePos += piece;
    OutputStream.collected += piece;
    from += piece;
    n -= piece;
    if (OutputStream.collected == OutputBufferSize) FlushOutput();
  }
  return true;
}

void ReportDecoderOutOfMemory() {
  if (WorkerJob) FailWorkerJob(JobFailure::NoMemory);
  ReportFatal(OutOfMemoryText);
}

void ResetStreams(uint64_t compressedSize, bool encrypted) {
  InputStream = {InputBuffer, 0, compressedSize, encrypted};
  OutputStream = {OutputBuffer, 0, UINT64_MAX, false, 0};
  CrcValue = 0xFFFFFFFFu;
  if (encrypted) StartEncryptedInput(EncryptedInput, CurrentEntry.nextRecord);
}

int InflateMemory(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t outSize) {
  InputStream = {input, inputLength, 0, false};
  OutputStream = {output, 0, outSize, false, 0};
  // Cleared however the inflate ends: a failed allocation leaves it by the abort point.
  struct MemoryModeScope {
    MemoryModeScope() { MemoryMode = true; }
    ~MemoryModeScope() { MemoryMode = false; }
  } scope;
  uint32_t filled = 0;
  int result = InflateInto(output, outSize, &filled);
  OutputStream.writePos += filled;
  OutputStream.room -= filled;
  InputStream.readPos = nullptr;
  InputStream.unread = 0;
  return result;
}
