/*
 * Takes one entry from its encryption header to the final verdict. CheckEncryptionHeader sets up
 * the keys, DecodeData moves the data from the input's chunks to the output buffer,
 * FinishEntryData passes on what is left there, and EntryIntact weighs its result with the
 * checksum. They share the thread's StreamsRecord, and must run in this order. Failures go to
 * FailStreams, and nothing here is written for its return.
 */
#include "extract/decode.h"

#include <cstring>

#include "extract/archive_reader.h"

namespace {
// Each piece is the smaller of the room left and the input unread: with 60,000 bytes collected and
// 65,536 unread, 5,536 are copied, the buffer is flushed, and the other 60,000 follow. A partial
// buffer stays for FinishEntryData.
void CopyStoredData(StreamsRecord& s) {
  ByteSourceRecord& in = s.input.source;
  EntryOutputRecord& o = s.output;
  while (in.unread > 0 || RefillInput(s) > 0) {
    uint32_t piece = OutputBufferSize - o.collected;
    if (piece > in.unread) piece = in.unread;
    std::memcpy(o.writePos, in.readPos, piece);
    o.writePos += piece;
    o.collected += piece;
    in.readPos += piece;
    in.unread -= piece;
    if (o.collected == OutputBufferSize) FlushOutput(s);
  }
}

// An LZMA or Zstandard stream, from the input's chunks into the output buffer, each full one
// passed on. The decoder's memory is freed however the stream ends.
StreamResult StepLibraryStream(StreamsRecord& s, bool lzma) {
  ByteSourceRecord& in = s.input.source;
  EntryOutputRecord& o = s.output;
  StreamBuffers io{in.readPos, in.unread, o.writePos, OutputBufferSize - o.collected};
  StreamResult result = lzma ? LzmaDecode(s.lzma, io) : ZstdDecode(s.zstd, io);
  in.readPos = io.input;
  in.unread = static_cast<uint32_t>(io.inputLeft);
  // Counted from the old writePos, so this has to come before writePos moves.
  o.collected += static_cast<uint32_t>(io.output - o.writePos);
  o.writePos = io.output;
  return result;
}

void DecodeLibraryStream(StreamsRecord& s, const EntryPlan& plan) {
  bool lzma = plan.header.method == MethodLzma;
  if (lzma) LzmaDecoderStart(s.lzma, DecodedDataSize(plan), plan.uncompressedSize, plan.header.flags & FlagLzmaEndMarker, nullptr);
  else ZstdDecoderStart(s.zstd, DecodedDataSize(plan), plan.uncompressedSize, nullptr);
  // The decoder asks for input only once it has taken all it was given; where the entry's data
  // have ended, its stream ended early.
  for (bool inputEnded = false;;) {
    StreamResult result = StepLibraryStream(s, lzma);
    // After the input's end the decoder gets one more step, in which it can still report Ended; if
    // it asks again, the entry fails as Malformed.
    if (result == StreamResult::NeedsInput && !inputEnded && s.input.source.unread == 0) {
      inputEnded = RefillInput(s) == 0;
      continue;
    }
    if (result == StreamResult::OutputFull) {
      FlushOutput(s);
      continue;
    }
    EndStreamDecoders(s);
    if (result == StreamResult::Ended) return;
    FailStreams(s, result == StreamResult::NoMemory ? EntryFailure::NoMemory : EntryFailure::Malformed);
  }
}

void ReadExactlyAt(StreamsRecord& s, uint64_t at, uint8_t* bytes, uint32_t count) {
  if (!ReadArchiveAt(s, at, bytes, count)) FailStreams(s, EntryFailure::Read);
}
}  // namespace

// The header that the thread's helper read ahead, the entry's keys its own.
bool CheckedAhead(StreamsRecord& s, const EntryPlan& plan, AheadEntryRecord& e) {
  s.input.fromAhead = &e;
  if (!AwaitHeaderAhead(*s.input.ahead, e)) FailStreams(s, e.keysFailed ? EntryFailure::NoMemory : EntryFailure::Read);
  return HeaderMatches(plan, e.header, plan.aesStrength ? *e.aes : s.input.aes);
}

bool CheckEncryptionHeader(StreamsRecord& s, const EntryPlan& plan, const char* password) {
  if (s.input.ahead && s.input.ahead->helperStarted)
    if (AheadEntryRecord* e = FrontEntryAhead(*s.input.ahead, plan.record)) return CheckedAhead(s, plan, *e);
  s.input.fromAhead = nullptr;
  uint8_t header[AesLargestSaltSize + AesVerifierSize > EncryptionHeaderSize ? AesLargestSaltSize + AesVerifierSize
                                                                              : EncryptionHeaderSize];
  ReadExactlyAt(s, plan.dataOffset, header, EncryptionHeaderLength(plan));
  // The keys come first: HeaderMatches needs them and the header as KeysForHeader leaves it.
  if (!KeysForHeader(password, plan.aesStrength, header, s.input.keys, &s.input.aes)) FailStreams(s, EntryFailure::NoMemory);
  return HeaderMatches(plan, header, s.input.aes);
}

void DecodeData(StreamsRecord& s, const EntryPlan& plan) {
  switch (plan.header.method) {
    case MethodStored: CopyStoredData(s); break;
    case MethodDeflated:
      if (Inflate(s.decoder, s.window, s.input.source, s.output.sink) == InflateNoMemory) FailStreams(s, EntryFailure::NoMemory);
      break;
    // Whatever is not LZMA is taken for Zstandard there, so the caller must have ruled out other
    // methods.
    default: DecodeLibraryStream(s, plan);
  }
  if (plan.aesStrength) ReadThroughInput(s);
}

bool FinishEntryData(StreamsRecord& s, const EntryPlan& plan) {
  // An AES entry keeps the helper until its code is compared, since the keys may be the helper's
  // own.
  if (!plan.aesStrength) LetGoInputHelper(s);
  FlushLastOutput(s);
  if (!plan.aesStrength) return true;
  ReadThroughInput(s);
  uint8_t stored[AesCodeSize];
  // The code is the tail of the compressed data: with dataOffset 100, compressedSize 50 and a
  // 10-byte code, it begins at 140.
  ReadExactlyAt(s, plan.dataOffset + plan.compressedSize - AesCodeSize, stored, AesCodeSize);
  ZipAesRecord& keys = InputAes(s);
  bool matches = ZipAesCodeMatches(keys, stored);
  ZipAesWipe(keys);
  LetGoInputHelper(s);
  return matches;
}

// AE-2 keeps no CRC-32 of the plain data.
bool EntryIntact(const EntryPlan& plan, uint32_t crc, bool codeMatches) {
  // Without AES, codeMatches comes as true from FinishEntryData and the checksum decides; with AES
  // and no kept CRC, the code alone does.
  bool keepsCrc = !plan.aesStrength || plan.aesKeepsCrc;
  return codeMatches && (!keepsCrc || crc == plan.header.crc);
}
