#include "extract/streams.h"

#include <cstring>

#include "codecs/crc32.h"
#include "codecs/inflate.h"
#include "core/fatal.h"
#include "extract/decrypt_ahead.h"
#include "extract/entry.h"
#include "extract/run_hooks.h"
#include "extract/walker.h"

InputStreamRecord InputStream;
OutputStreamRecord OutputStream;
RunProgressRecord RunProgress;
bool MemoryMode;
uint8_t* InputBuffer;
uint8_t* AheadBuffer;
uint8_t* OutputBuffer;
HFILE ArchiveFile = HFILE_ERROR;
HFILE OutputFile = HFILE_ERROR;
char OutputTemporary[TemporaryPathSize];

namespace {
// The first chunks of encrypted entries ahead of the one being decoded.
uint8_t* EntryAheadBuffers[EntriesAhead];

// The buffers are larger than the local heap takes: global blocks, locked once.
uint8_t* GlobalBuffer(DWORD size = StreamBufferAllocation) { return static_cast<uint8_t*>(GlobalLock(GlobalAlloc(GPTR, size))); }

void FreeGlobalBuffer(uint8_t*& buffer) {
  if (buffer) GlobalFree(GlobalHandle(buffer));
  buffer = nullptr;
}
}  // namespace

bool AllocateStreamBuffers() {
  InflateWindow = GlobalBuffer(InflateWindowAllocation);
  InputBuffer = GlobalBuffer();
  AheadBuffer = GlobalBuffer();
  OutputBuffer = GlobalBuffer();
  bool allocated = InflateWindow && InputBuffer && AheadBuffer && OutputBuffer;
  for (uint8_t*& buffer : EntryAheadBuffers) allocated = (buffer = GlobalBuffer()) && allocated;
  return allocated;
}

void FreeStreamBuffers() {
  FinishEntriesAhead();
  FreeGlobalBuffer(InflateWindow);
  FreeGlobalBuffer(InputBuffer);
  FreeGlobalBuffer(AheadBuffer);
  for (uint8_t*& buffer : EntryAheadBuffers) FreeGlobalBuffer(buffer);
  FreeGlobalBuffer(OutputBuffer);
}

uint16_t NextByte(uint16_t* byte) {
  if (InputStream.unread == 0 && (MemoryMode || RefillInput() == 0)) return 0;
  *byte = *InputStream.readPos++;
  InputStream.unread--;
  return 8;
}

namespace {
// Encrypted input: the chunk the decoder reads, and the one read ahead of it into the other
// buffer while the second thread decrypts (length 0: none).
struct EncryptedChunk {
  uint8_t* bytes;
  uint32_t length;
  uint32_t taken;  // bytes handed to the decoder
};
EncryptedChunk current, ahead;

// The encrypted entries ahead whose first chunks are queued, in file order.
struct EntryAhead {
  uint8_t* bytes;
  uint64_t headerOffset;  // of its encryption header in the archive
  uint32_t length;
};
struct EntriesAheadRecord {
  EntryAhead entries[EntriesAhead];
  int first, count;     // a ring
  uint64_t lookFrom;    // the first record not yet looked at
};
EntriesAheadRecord entriesAhead;

uint32_t NextChunkLength() { return InputStream.remaining < InputChunkSize ? InputStream.remaining : InputChunkSize; }

// The next chunk of the entry's data into `buffer`; 0 at its end.
uint32_t ReadNextChunk(uint8_t* buffer) {
  uint32_t n = NextChunkLength();
  if (n && FileReadLarge(ArchiveFile, buffer, n) != static_cast<int32_t>(n)) ReportReadError();
  InputStream.remaining -= n;
  return n;
}

// The entry's own buffer that the decoder is not reading.
uint8_t* OtherBuffer() { return current.bytes == InputBuffer ? AheadBuffer : InputBuffer; }

// A read that fails ahead is undone: the chunk is read again, and the failure reported, where
// the decoder needs it, if it does.
void ReadAhead() {
  ahead = {OtherBuffer(), 0, 0};
  uint32_t n = NextChunkLength();
  if (n == 0) return;
  int32_t got = FileReadLarge(ArchiveFile, ahead.bytes, n);
  if (got != static_cast<int32_t>(n)) {
    if (got > 0) FileSeek(ArchiveFile, -got, 1);
    return;
  }
  InputStream.remaining -= n;
  ahead.length = n;
  QueueDecrypting(ahead.bytes, n);
}

EntryAhead& FirstEntryAhead() { return entriesAhead.entries[entriesAhead.first]; }

void DropFirstEntryAhead() {
  entriesAhead.first = (entriesAhead.first + 1) % EntriesAhead;
  entriesAhead.count--;
}

uint8_t* FreeEntryAheadBuffer() {
  for (uint8_t* buffer : EntryAheadBuffers) {
    bool used = buffer == current.bytes || buffer == ahead.bytes;
    for (int i = 0; i < entriesAhead.count; i++)
      used = used || entriesAhead.entries[(entriesAhead.first + i) % EntriesAhead].bytes == buffer;
    if (!used) return buffer;
  }
  return nullptr;
}

// The records behind this entry, as far as buffers go: the first chunk of each encrypted entry
// goes to the second thread, which reads and decrypts it while the entries before it are
// extracted. The walk follows the walker's: local headers, each behind the data before it, in
// positions of 64 bits, so that it only goes forward.
void LookAhead(uint64_t nextRecord) {
  if (entriesAhead.lookFrom < nextRecord) entriesAhead.lookFrom = nextRecord;
  LocalHeaderFields header;
  ZipKeysRecord passwordKeys = KeysOf(RunPassword());
  for (uint8_t* buffer; (buffer = FreeEntryAheadBuffer()) && PeekLocalHeader(entriesAhead.lookFrom, &header);) {
    uint64_t data = entriesAhead.lookFrom + LocalHeaderSize + header.nameLength + header.extraLength;
    entriesAhead.lookFrom = data + header.compressedSize + (header.flags & FlagDescriptor ? DescriptorSize : 0);
    if (!(header.flags & FlagEncrypted) || header.compressedSize <= EncryptionHeaderSize) continue;
    uint32_t length = header.compressedSize - EncryptionHeaderSize;
    EntryAhead& entry = entriesAhead.entries[(entriesAhead.first + entriesAhead.count++) % EntriesAhead];
    entry = {buffer, data, length < InputChunkSize ? length : InputChunkSize};
    QueueEntryAhead(ArchiveFile, data, buffer, entry.length, passwordKeys);
  }
}

// The entry's first chunk, where it was queued ahead: decrypted already, and skipped in the
// file. Entries ahead that the walk passed by are dropped.
bool TakeFirstChunkAhead(uint64_t headerOffset) {
  while (entriesAhead.count && FirstEntryAhead().headerOffset < headerOffset) DropFirstEntryAhead();
  if (!entriesAhead.count || FirstEntryAhead().headerOffset != headerOffset) return false;
  EntryAhead entry = FirstEntryAhead();
  DropFirstEntryAhead();
  if (!TakeEntryAhead(entry.bytes, headerOffset, NextChunkLength(), ZipKeys)) return false;
  ahead = {entry.bytes, entry.length, 0};
  FileSkip(ArchiveFile, entry.length);
  InputStream.remaining -= entry.length;
  return true;
}

void StartEncryptedInput() {
  uint64_t data = FileSeekLarge(ArchiveFile, 0, 1);
  uint64_t nextRecord = data + InputStream.remaining + (CurrentEntry.hasDescriptor ? DescriptorSize : 0);
  bool taken = TakeFirstChunkAhead(data - EncryptionHeaderSize);
  // The first chunk decrypts while the output file is being made.
  if (!taken) ReadAhead();
  LookAhead(nextRecord);
}

uint32_t TakeDecrypted() {
  uint32_t ready = WaitForDecrypted(current.bytes, current.taken);
  InputStream.readPos = current.bytes + current.taken;
  InputStream.unread = ready - current.taken;
  current.taken = ready;
  return InputStream.unread;
}

uint32_t RefillDecrypted() {
  if (current.taken < current.length) return TakeDecrypted();
  if (ahead.length == 0) {
    ahead.length = ReadNextChunk(ahead.bytes);
    if (ahead.length == 0) return 0;
    QueueDecrypting(ahead.bytes, ahead.length);
  }
  current = ahead;
  ReadAhead();
  return TakeDecrypted();
}
}  // namespace

void ForgetEntriesAhead() {
  FinishEntriesAhead();
  entriesAhead = {};
}

uint32_t RefillInput() {
  InputStream.unread = 0;
  if (InputStream.encrypted) return RefillDecrypted();
  uint32_t n = ReadNextChunk(InputBuffer);
  InputStream.readPos = InputBuffer;
  InputStream.unread = n;
  return n;
}

// Output beyond the declared size is damage, stopped before it can fill the disk.
void WriteOutputBuffer() {
  if (OutputStream.collected > OutputStream.room) ReportDamagedEntry();
  OutputStream.room -= OutputStream.collected;
  if (FileWriteLarge(OutputFile, OutputBuffer, OutputStream.collected) != static_cast<int32_t>(OutputStream.collected))
    ReportWriteError();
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
}

bool FlushWindowFrom(uint32_t offset, uint16_t n) {
  if (n == 0) return true;
  if (MemoryMode) {
    if (n > OutputStream.room) return false;
    std::memcpy(OutputStream.writePos, InflateWindow + offset, n);
    OutputStream.writePos += n;
    OutputStream.room -= n;
    return true;
  }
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

void ReportDecoderOutOfMemory() { ReportFatal(OutOfMemoryText); }

void ResetStreams(uint32_t compressedSize, bool encrypted) {
  FinishDecrypting();
  current = {nullptr, 0, 0};
  ahead = {nullptr, 0, 0};
  InputStream = {InputBuffer, 0, compressedSize, encrypted};
  OutputStream = {OutputBuffer, 0, UINT32_MAX};
  CrcValue = 0xFFFFFFFFu;
  if (encrypted) StartEncryptedInput();
}

int InflateMemory(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t outSize) {
  InputStream = {input, inputLength, 0, false};
  OutputStream = {output, 0, outSize};
  // Cleared however the inflate ends: a failed allocation leaves it by the abort point.
  struct MemoryModeScope {
    MemoryModeScope() { MemoryMode = true; }
    ~MemoryModeScope() { MemoryMode = false; }
  } scope;
  int result = Inflate();
  InputStream.readPos = nullptr;
  InputStream.unread = 0;
  return result;
}
