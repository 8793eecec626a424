#include "extract/decode.h"

#include <cstring>

#include "extract/archive_reader.h"

namespace {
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

void ReadExactlyAt(StreamsRecord& s, uint64_t at, uint8_t* bytes, uint32_t count) {
  if (!ReadArchiveAt(s, at, bytes, count)) FailStreams(s, StreamFailure::Read);
}
}  // namespace

// The header as read, decrypted where it is of the traditional kind, against the password's
// check byte or AES's verifier of the keys.
bool HeaderMatches(const EntryPlan& plan, const uint8_t* header, const ZipAesRecord* aes) {
  if (!plan.aesStrength) return header[EncryptionHeaderSize - 1] == PasswordCheckByte(plan);
  return std::memcmp(aes->verifier, header + AesSaltSize(plan.aesStrength), AesVerifierSize) == 0;
}

// The header that the thread's helper read ahead, the entry's keys its own.
bool CheckedAhead(StreamsRecord& s, const EntryPlan& plan, AheadEntryRecord& e) {
  s.input.fromAhead = &e;
  if (!AwaitHeaderAhead(*s.input.ahead, e)) FailStreams(s, e.keysFailed ? StreamFailure::NoMemory : StreamFailure::Read);
  return HeaderMatches(plan, e.header, e.aes);
}

bool CheckEncryptionHeader(StreamsRecord& s, const EntryPlan& plan, const char* password) {
  if (s.input.ahead && s.input.ahead->helperStarted)
    if (AheadEntryRecord* e = FrontEntryAhead(*s.input.ahead, plan.record)) return CheckedAhead(s, plan, *e);
  s.input.fromAhead = nullptr;
  uint8_t header[AesLargestSaltSize + AesVerifierSize > EncryptionHeaderSize ? AesLargestSaltSize + AesVerifierSize
                                                                              : EncryptionHeaderSize];
  ReadExactlyAt(s, plan.dataOffset, header, EncryptionHeaderLength(plan));
  if (plan.aesStrength) {
    if (!ZipAesDeriveKeys(s.input.aes, reinterpret_cast<const uint8_t*>(password), std::strlen(password), header, plan.aesStrength))
      FailStreams(s, StreamFailure::NoMemory);
    return HeaderMatches(plan, header, &s.input.aes);
  }
  s.input.keys = KeysOf(password);
  DecryptWith(s.input.keys, header, EncryptionHeaderSize);
  return HeaderMatches(plan, header, nullptr);
}

bool DeriveAesKeys(const EntryPlan& plan, const uint8_t* header, const char* password, ZipAesRecord& keys) {
  bool derived = ZipAesDeriveKeys(keys, reinterpret_cast<const uint8_t*>(password), std::strlen(password), header, plan.aesStrength);
  return derived && HeaderMatches(plan, header, &keys);
}

void DecodeData(StreamsRecord& s, const EntryPlan& plan) {
  if (plan.header.method == MethodStored) CopyStoredData(s);
  else if (Inflate(s.decoder, s.window, s.input.source, s.output.sink) == InflateNoMemory) FailStreams(s, StreamFailure::NoMemory);
  if (plan.aesStrength) ReadThroughInput(s);
}

bool FinishEntryData(StreamsRecord& s, const EntryPlan& plan) {
  if (!plan.aesStrength) LetGoInputHelper(s);
  FlushLastOutput(s);
  if (!plan.aesStrength) return true;
  ReadThroughInput(s);
  uint8_t stored[AesCodeSize];
  ReadExactlyAt(s, plan.dataOffset + plan.compressedSize - AesCodeSize, stored, AesCodeSize);
  ZipAesRecord& keys = InputAes(s);
  bool matches = ZipAesCodeMatches(keys, stored);
  ZipAesWipe(keys);
  LetGoInputHelper(s);
  return matches;
}

// AE-2 keeps no CRC-32 of the plain data.
bool EntryIntact(const EntryPlan& plan, uint32_t crc, bool codeMatches) {
  bool keepsCrc = !plan.aesStrength || plan.aesKeepsCrc;
  return codeMatches && (!keepsCrc || crc == plan.header.crc);
}
