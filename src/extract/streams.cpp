#include "extract/streams.h"

#include <cstring>

#include "codecs/crc32.h"
#include "codecs/inflate.h"
#include "codecs/zipcrypt.h"
#include "extract/entry.h"
#include "extract/walker.h"

InputStreamRecord InputStream;
OutputStreamRecord OutputStream;
RunProgressRecord RunProgress;
bool MemoryMode;
uint8_t* InputBuffer;
uint8_t* OutputBuffer;
HFILE ArchiveFile = HFILE_ERROR;
HFILE OutputFile = HFILE_ERROR;
char OutputTemporary[PathBufferSize];

bool AllocateStreamBuffers() {
  InflateWindow = static_cast<uint8_t*>(LocalAlloc(LPTR, InflateWindowAllocation));
  InputBuffer = static_cast<uint8_t*>(LocalAlloc(LPTR, StreamBufferAllocation));
  OutputBuffer = static_cast<uint8_t*>(LocalAlloc(LPTR, StreamBufferAllocation));
  return InflateWindow && InputBuffer && OutputBuffer;
}

uint16_t NextByte(uint16_t* byte) {
  if (InputStream.unread == 0 && (MemoryMode || RefillInput() == 0)) return 0;
  *byte = *InputStream.readPos++;
  InputStream.unread--;
  return 8;
}

uint16_t RefillInput() {
  InputStream.unread = 0;
  if (InputStream.remaining == 0) return 0;
  uint16_t n = InputStream.remaining < InputChunkSize ? static_cast<uint16_t>(InputStream.remaining) : InputChunkSize;
  if (FileRead(ArchiveFile, InputBuffer, n) != n) ReportReadError();
  InputStream.remaining -= n;
  InputStream.readPos = InputBuffer;
  InputStream.unread = n;
  if (InputStream.encrypted) DecryptBytes(InputBuffer, n);
  return n;
}

// Output beyond the declared size is damage, stopped before it can fill the disk.
void WriteOutputBuffer() {
  if (OutputStream.collected > OutputStream.room) ReportDamagedEntry();
  OutputStream.room -= OutputStream.collected;
  if (FileWrite(OutputFile, OutputBuffer, OutputStream.collected) != OutputStream.collected) ReportWriteError();
  PollRunForAbort();
}

void DiscardOutputFile() {
  if (OutputFile != HFILE_ERROR) FileClose(OutputFile);
  OutputFile = HFILE_ERROR;
  if (OutputTemporary[0]) FileDelete(OutputTemporary);
  OutputTemporary[0] = 0;
}

// Only the file side collects: in MemoryMode the window goes straight into the caller's block.
void FlushOutput() {
  RunProgress.bytesDone += OutputStream.collected;
  ReportRunProgress();
  UpdateCrc(OutputBuffer, OutputStream.collected);
  WriteOutputBuffer();
  OutputStream.writePos = OutputBuffer;
  OutputStream.collected = 0;
}

bool FlushWindow(uint16_t n) {
  if (n == 0) return true;
  if (MemoryMode) {
    if (n > OutputStream.room) return false;
    std::memcpy(OutputStream.writePos, InflateWindow, n);
    OutputStream.writePos += n;
    OutputStream.room -= n;
    return true;
  }
  for (const uint8_t* from = InflateWindow; n > 0;) {
    uint16_t piece = OutputBufferSize - OutputStream.collected;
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

void ResetStreams(uint32_t compressedSize, bool encrypted) {
  InputStream = {InputBuffer, 0, compressedSize, encrypted};
  OutputStream = {OutputBuffer, 0, UINT32_MAX};
  CrcValue = 0xFFFFFFFFu;
}

int InflateMemory(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t outSize) {
  InputStream = {input, inputLength, 0, false};
  OutputStream = {output, 0, outSize};
  MemoryMode = true;
  int result = Inflate();
  MemoryMode = false;
  InputStream.readPos = nullptr;
  InputStream.unread = 0;
  return result;
}
