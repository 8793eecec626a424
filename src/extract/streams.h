// The byte streams of one thread between the archive, the decoders and an entry's file, held in
// a record of their own that every call takes: the program's thread has one (ProgramStreams),
// each worker another. Input comes by position from ArchiveFile in chunks of at most
// InputChunkSize bytes, never past the entry's data, and is decrypted as it arrives (by the
// thread's helper, a chunk or two ahead, where one works for the entry); output leaves in
// buffers of OutputBufferSize bytes. What differs between the threads is a small table of
// functions: what comes before each chunk is read, how a full buffer is passed on, and how a
// failure ends the entry.
#pragma once
#include <cstdint>

#include "codecs/byte_streams.h"
#include "codecs/inflate.h"
#include "codecs/lzma_decoder.h"
#include "codecs/zstd_decoder.h"
#include "codecs/zip_aes.h"
#include "codecs/zipcrypt.h"
#include "extract/archive_reader.h"
#include "extract/buffers.h"
#include "extract/chunks_ahead.h"
#include "extract/entry_plan.h"
#include "extract/run_reports.h"
#include "fileio/files.h"

struct StreamsRecord;
struct StreamCallsRecord {
  // Before each chunk is read (a worker waits here while the run asks whether to stop, and
  // stops where its job is let go).
  void (*beforeChunk)(StreamsRecord& s);
  // The collected output, a full buffer or the entry's last one, whose progress counts
  // `counted` bytes: checksummed, counted against the room, written, reported.
  void (*passOn)(StreamsRecord& s, uint32_t counted);
  // Ends the entry, never returning: the program's thread reports the failure, a worker
  // records it.
  void (*fail)(StreamsRecord& s, EntryFailure failure);
};

struct EntryInputRecord {
  ByteSourceRecord source;  // the chunk being decoded
  uint8_t* buffer;
  uint64_t at;              // where the next chunk begins in ArchiveFile
  uint64_t remaining;       // the entry's data bytes not yet read
  bool encrypted;           // chunks are decrypted as they arrive, with `aes` or `keys`
  uint8_t aesStrength;
  bool keystreamOnly;       // AES: a split entry's range, whose authentication code is taken apart
  ZipKeysRecord keys;       // the traditional kind's, behind the entry's header
  ZipAesRecord aes;
  ChunksAheadRecord* ahead;  // the thread's helper, or nullptr where it has none
  uint64_t aheadFrom;        // an entry's encrypted data of this many bytes or more are its to decrypt
  AheadEntryRecord* fromAhead;  // the entry, where its chunks come from the helper, with its keys
  // Records read through a buffer that may hold the entry's data already (a small entry's lie
  // behind its header), or nullptr.
  const RecordReaderRecord* records;
};

struct EntryOutputRecord {
  ByteSinkRecord sink;   // what the decoder passes its window on to
  uint8_t* buffer;
  uint8_t* writePos;     // where the next byte is put
  uint32_t collected;    // bytes collected in the buffer
  uint64_t room;         // bytes the entry's declared size (or its range) still takes
  bool endsInHole;       // the last buffer passed on was zeros, not written (a hole in the file)
  uint64_t passed;       // bytes passed on to the file, behind `base`: where the next buffer goes
  uint64_t base;         // where in the file the output begins: 0, or a split entry's range's start
  HFILE file;            // written by position, so that the threads of a split entry share it
  uint32_t crc;          // the running CRC-32 of what was passed on
  // Full buffers whose progress was shown already (by the workers that decoded the parts of a
  // split entry, before one failed): they are written, not counted again.
  uint32_t passesShown;
};

struct StreamsRecord {
  const StreamCallsRecord* calls;
  InflateStateRecord decoder;
  uint8_t* window;
  LzmaDecoderRecord lzma;  // an LZMA or Zstandard entry's, while it is decoded
  ZstdDecoderRecord zstd;
  EntryInputRecord input;
  EntryOutputRecord output;
  void* owner;  // the worker the streams are a part of; nullptr on the program's thread
};

[[noreturn]] inline void FailStreams(StreamsRecord& s, EntryFailure failure) {
  s.calls->fail(s, failure);
  __builtin_unreachable();
}

// The window and both buffers (the window the given one where there is one), and the calls;
// false when a buffer is not to be had.
bool AllocateStreams(StreamsRecord& s, const StreamCallsRecord& calls, uint8_t* window = nullptr);
void FreeStreams(StreamsRecord& s);

// Both streams at the start of the entry's data (behind its encryption header, whose check
// left the keys), the output into `file`, which takes no more than the entry declares.
void StartEntryStreams(StreamsRecord& s, const EntryPlan& plan, HFILE file);
// The same for a range of a split entry: its compressed bytes in (an AES entry's decrypted with
// `keys`, at the range's place in the keystream), its plain bytes out at their place in `file`,
// no more than the range holds.
void StartRangeStreams(StreamsRecord& s, const EntryPlan& plan, HFILE file, const SplitRangeRecord& range,
                       const ZipAesRecord& keys);
// The LZMA and Zstandard decoders' memory freed (whether they were started or not).
void EndStreamDecoders(StreamsRecord& s);
// Every key of the streams wiped, the helper's too, and the decoders' memory freed: nothing is
// kept beyond an entry, or a run that ended in one.
void EndEntryStreams(StreamsRecord& s);
// The next chunk into the input's source; 0 at the end of the entry's data.
uint32_t RefillInput(StreamsRecord& s);
// `count` bytes of ArchiveFile at `at`, from the records' buffer where it holds them; false
// where they cannot all be read.
bool ReadArchiveAt(StreamsRecord& s, uint64_t at, uint8_t* bytes, uint32_t count);
// The rest of the input read and decrypted, its bytes not kept.
void ReadThroughInput(StreamsRecord& s);
// The helper, where it works for the entry, is done with it.
void LetGoInputHelper(StreamsRecord& s);
// The AES keys of the entry's data: the helper's where it decrypts them.
ZipAesRecord& InputAes(StreamsRecord& s);
// The collected output passed on: a full buffer, or the entry's last, partial one.
void FlushOutput(StreamsRecord& s);
void FlushLastOutput(StreamsRecord& s);
// The output's own steps of a pass, for the threads' passOn: the checksum, the room the entry
// declared (more is damage), the collected bytes into the file behind those passed before (a
// whole buffer of zeros a hole; false where the write failed, which may be made again from
// where it began), and the buffer emptied.
void UpdateOutputCrc(StreamsRecord& s);
void TakeOutputRoom(StreamsRecord& s);
bool WriteCollected(StreamsRecord& s);
void EmptyOutputBuffer(StreamsRecord& s);
// Whether all of the bytes are 0.
bool AllZeros(const uint8_t* bytes, uint32_t count);

// Inflates a block in memory into another, nothing written past outSize bytes, with the
// program's window; *filled is what the output holds.
int InflateMemory(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t outSize, uint32_t* filled = nullptr);
