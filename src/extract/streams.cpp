/*
 * Carries an entry's bytes from the archive through decryption to a decoder, and the decoded bytes
 * through a buffer to the file. AllocateStreams comes once, then StartEntryStreams or
 * StartRangeStreams for each entry or range. The decoder pulls chunks through RefillSource and
 * pushes its window through TakeIntoOutput; FlushLastOutput passes on what is left, and
 * EndEntryStreams clears the keys. Each full buffer goes to the thread's passOn, which must empty
 * it last, since the checksum, the room and the write all read `collected`.
 */
#include "extract/streams.h"

#include <cstring>

#include "codecs/crc32.h"
#include "extract/archive_reader.h"

namespace {
uint32_t RefillSource(ByteSourceRecord& source) { return RefillInput(*static_cast<StreamsRecord*>(source.owner)); }

// What the decoder passes on of its window: copied into the output buffer, each full buffer
// passed on in turn.
bool TakeIntoOutput(ByteSinkRecord& sink, const uint8_t* bytes, uint32_t count) {
  StreamsRecord& s = *static_cast<StreamsRecord*>(sink.owner);
  EntryOutputRecord& o = s.output;
  while (count > 0) {
    uint32_t piece = OutputBufferSize - o.collected;
    if (piece > count) piece = count;
    std::memcpy(o.writePos, bytes, piece);
    o.writePos += piece;
    o.collected += piece;
    bytes += piece;
    count -= piece;
    // passOn has to empty the buffer: with `collected` still full, the next piece would be 0 and
    // the loop would not end.
    if (o.collected == OutputBufferSize) FlushOutput(s);
  }
  // Failures leave through the thread's fail function, so the decoder is not told of them here.
  return true;
}

uint32_t NextChunkLength(const EntryInputRecord& in) {
  return in.remaining < InputChunkSize ? static_cast<uint32_t>(in.remaining) : InputChunkSize;
}

// A chunk the helper read and decrypted ahead.
uint32_t TakeChunkFromHelper(StreamsRecord& s) {
  EntryInputRecord& in = s.input;
  uint8_t* bytes = nullptr;
  int32_t n = TakeChunkAhead(*in.ahead, &bytes);
  // RefillInput has returned already when no data remain, so 0 is a failure here too, not the end
  // of the entry.
  if (n <= 0) FailStreams(s, EntryFailure::Read);
  in.at += static_cast<uint32_t>(n);
  in.remaining -= static_cast<uint32_t>(n);
  in.source.readPos = bytes;
  in.source.unread = static_cast<uint32_t>(n);
  return static_cast<uint32_t>(n);
}
}  // namespace

bool AllocateStreams(StreamsRecord& s, const StreamCallsRecord& calls, uint8_t* window) {
  s.calls = &calls;
  // FreeStreams frees this window whether it was given or allocated here, so a given one belongs
  // to the record from now on.
  s.window = window ? window : GlobalBuffer(InflateWindowAllocation);
  s.input.buffer = GlobalBuffer(StreamBufferAllocation);
  s.output.buffer = GlobalBuffer(StreamBufferAllocation);
  s.input.source = {nullptr, 0, RefillSource, &s};
  s.output.sink = {TakeIntoOutput, &s};
  ZipAesInit(s.input.aes);
  return s.window && s.input.buffer && s.output.buffer;
}

void FreeStreams(StreamsRecord& s) {
  FreeGlobalBuffer(s.window);
  FreeGlobalBuffer(s.input.buffer);
  FreeGlobalBuffer(s.output.buffer);
  EndEntryStreams(s);
}

void StartEntryStreams(StreamsRecord& s, const EntryPlan& plan, HFILE file) {
  EntryInputRecord& in = s.input;
  in.at = plan.dataOffset + EncryptionHeaderLength(plan);
  in.remaining = DecodedDataSize(plan);
  in.source.unread = 0;
  in.encrypted = plan.encrypted;
  in.aesStrength = plan.aesStrength;
  in.keystreamOnly = false;
  // An entry whose header was checked here: its data are the helper's where they are long
  // enough and the helper has nothing else to do.
  if (!in.encrypted) in.fromAhead = nullptr;
  // An entry that the helper has already is not queued again. Where the helper cannot take it,
  // fromAhead stays nullptr and RefillInput decrypts on this thread.
  bool large = in.encrypted && in.ahead && in.remaining >= in.aheadFrom;
  if (large && !in.fromAhead && PrepareChunksAhead(*in.ahead) &&
      QueueChunksAhead(*in.ahead, {plan.record, in.at, in.remaining, 0, in.aesStrength, in.keys, &in.aes, nullptr, {}, false, false, false, false, 0},
                       true))
    in.fromAhead = FrontEntryAhead(*in.ahead, plan.record);
  // The sink and the buffer stay with the thread; the rest starts afresh. The CRC begins with all
  // bits set and is kept uncomplemented, so whoever reports it inverts it.
  s.output = {s.output.sink, s.output.buffer, s.output.buffer, 0, plan.uncompressedSize, false, 0, 0, file, 0xFFFFFFFFu, 0};
}

void StartRangeStreams(StreamsRecord& s, const EntryPlan& plan, HFILE file, const SplitRangeRecord& range,
                       const ZipAesRecord& keys) {
  EntryInputRecord& in = s.input;
  if (plan.aesStrength) ZipAesDecryptorAt(keys, range.compressedBegin, in.aes);
  in.keystreamOnly = true;
  // Compressed 1,000 to 1,500 and uncompressed 4,000 to 6,000 give 500 bytes read from 1,000
  // behind the encryption header, a room of 2,000 and a base of 4,000.
  in.at = plan.dataOffset + EncryptionHeaderLength(plan) + range.compressedBegin;
  in.remaining = range.compressedEnd - range.compressedBegin;
  in.source.unread = 0;
  in.encrypted = plan.encrypted;
  in.aesStrength = plan.aesStrength;
  in.fromAhead = nullptr;
  uint64_t room = range.uncompressedEnd - range.uncompressedBegin;
  s.output = {s.output.sink, s.output.buffer, s.output.buffer, 0, room, false, 0, range.uncompressedBegin, file, 0xFFFFFFFFu, 0};
}

void EndStreamDecoders(StreamsRecord& s) {
  LzmaDecoderEnd(s.lzma);
  ZstdDecoderEnd(s.zstd);
}

void EndEntryStreams(StreamsRecord& s) {
  EndStreamDecoders(s);
  // StartEntryStreams handed the helper the address of this AES record, so the helper stops before
  // the record is wiped.
  if (s.input.ahead && s.input.ahead->helperStarted) StopChunksAhead(*s.input.ahead);
  s.input.fromAhead = nullptr;
  ZipAesWipe(s.input.aes);
  std::memset(&s.input.keys, 0, sizeof s.input.keys);
}

uint32_t RefillInput(StreamsRecord& s) {
  // Called even when no data remain, so a thread can be held or stopped here before its input
  // changes.
  s.calls->beforeChunk(s);
  EntryInputRecord& in = s.input;
  in.source.unread = 0;
  uint32_t n = NextChunkLength(in);
  if (n == 0) return 0;
  if (in.fromAhead) return TakeChunkFromHelper(s);
  // Plain data that the records' buffer holds are decoded where they are.
  const uint8_t* held = in.records && !in.encrypted ? HeldRecordBytes(*in.records, in.at, n) : nullptr;
  if (!held && !ReadArchiveAt(s, in.at, in.buffer, n)) FailStreams(s, EntryFailure::Read);
  in.at += n;
  in.remaining -= n;
  // Decryption works in place in the input's own buffer, which is why held record bytes serve only
  // plain data. AES is asked for first, since `encrypted` alone means the traditional kind.
  if (in.aesStrength && in.keystreamOnly) ZipAesKeystream(in.aes, in.buffer, n);
  else if (in.aesStrength) ZipAesDecrypt(in.aes, in.buffer, n);
  else if (in.encrypted) DecryptWith(in.keys, in.buffer, n);
  in.source.readPos = held ? held : in.buffer;
  in.source.unread = n;
  return n;
}

bool ReadArchiveAt(StreamsRecord& s, uint64_t at, uint8_t* bytes, uint32_t count) {
  if (const uint8_t* held = s.input.records ? HeldRecordBytes(*s.input.records, at, count) : nullptr) {
    std::memcpy(bytes, held, count);
    return true;
  }
  // A short read counts as a failure, like an error.
  return FileReadAt(ArchiveFile, at, bytes, count) == static_cast<int32_t>(count);
}

void ReadThroughInput(StreamsRecord& s) {
  while (RefillInput(s) > 0) s.input.source.unread = 0;
}

void LetGoInputHelper(StreamsRecord& s) {
  // InputAes answers with the thread's own record after this, so whatever is needed of the
  // helper's is taken first.
  if (s.input.fromAhead) LetGoFrontEntryAhead(*s.input.ahead);
  s.input.fromAhead = nullptr;
}

ZipAesRecord& InputAes(StreamsRecord& s) { return s.input.fromAhead ? *s.input.fromAhead->aes : s.input.aes; }

void FlushOutput(StreamsRecord& s) { s.calls->passOn(s, s.output.collected); }

void FlushLastOutput(StreamsRecord& s) {
  EntryOutputRecord& o = s.output;
  // All collected bytes are passed on, but only whole steps are counted: were ProgressStep 1,000,
  // then 2,700 bytes would count as 2,000. A partial buffer also clears endsInHole, since it is
  // written.
  if (o.collected) s.calls->passOn(s, o.collected / ProgressStep * ProgressStep);
  if (!o.endsInHole) return;
  // The file's last byte is written, so that it has its length.
  const uint8_t zero = 0;
  // After 65,536 bytes from base 0 that end in a hole, the zero goes to offset 65,535. `passed` is
  // above 0 here, since a hole counts as passed.
  if (FileWriteAt(o.file, o.base + o.passed - 1, &zero, 1) != 1) FailStreams(s, EntryFailure::Write);
  o.endsInHole = false;
}

void UpdateOutputCrc(StreamsRecord& s) { s.output.crc = CrcUpdate(s.output.crc, s.output.buffer, s.output.collected); }

// Output beyond the declared size is damage, stopped before it can fill the disk.
void TakeOutputRoom(StreamsRecord& s) {
  EntryOutputRecord& o = s.output;
  // Compared before the subtraction, since the unsigned room would wrap: with 100 left, 100 bytes
  // leave 0 and 101 are damage.
  if (o.collected > o.room) FailStreams(s, EntryFailure::Damaged);
  o.room -= o.collected;
}

bool AllZeros(const uint8_t* bytes, uint32_t count) {
  uint64_t any = 0;
  for (uint32_t at = 0; at + 8 <= count; at += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    any |= word;
    // Looked at once every 4,096 bytes, so that data differing early end the scan soon: a byte set
    // at offset 100 is noticed at 4,096.
    if ((at & 4095) == 0 && any) return false;
  }
  return any == 0;
}

// A whole buffer of zeros is not written, a hole in the file: an entry of zeros (a disk image, a
// sparse file the maker packed) costs neither the time nor the disk.
bool WriteCollected(StreamsRecord& s) {
  EntryOutputRecord& o = s.output;
  uint32_t n = o.collected;
  o.endsInHole = n == OutputBufferSize && AllZeros(o.buffer, n);
  bool done = o.endsInHole || FileWriteAt(o.file, o.base + o.passed, o.buffer, n) == static_cast<int32_t>(n);
  // A failed write leaves `passed` and the buffer as they were, so a second call writes the same
  // bytes at the same place.
  if (done) o.passed += n;
  return done;
}


void EmptyOutputBuffer(StreamsRecord& s) {
  s.output.writePos = s.output.buffer;
  s.output.collected = 0;
}

int InflateMemory(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t outSize, uint32_t* filled) {
  InflateStateRecord decoder{};
  // There is no refill function: the given input is all there is. The window is the one
  // ProgramStreams decodes with, so this must not run in the middle of an entry that is being
  // inflated there.
  ByteSourceRecord source{input, inputLength, nullptr, nullptr};
  uint32_t got = 0;
  int result = InflateInto(decoder, InflateWindow, source, output, outSize, &got);
  if (filled) *filled = got;
  return result;
}
