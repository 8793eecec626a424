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
  if (FileReadAt(ArchiveFile, at, bytes, count) != static_cast<int32_t>(count)) FailStreams(s, StreamFailure::Read);
}
}  // namespace

bool CheckEncryptionHeader(StreamsRecord& s, const EntryPlan& plan, const char* password) {
  uint8_t header[AesLargestSaltSize + AesVerifierSize > EncryptionHeaderSize ? AesLargestSaltSize + AesVerifierSize
                                                                              : EncryptionHeaderSize];
  uint32_t length = EncryptionHeaderLength(plan);
  ReadExactlyAt(s, plan.dataOffset, header, length);
  if (!plan.aesStrength) {
    s.input.keys = KeysOf(password);
    DecryptWith(s.input.keys, header, EncryptionHeaderSize);
    return header[EncryptionHeaderSize - 1] == PasswordCheckByte(plan);
  }
  uint32_t saltSize = AesSaltSize(plan.aesStrength);
  if (!ZipAesDeriveKeys(s.input.aes, reinterpret_cast<const uint8_t*>(password), std::strlen(password), header, plan.aesStrength))
    FailStreams(s, StreamFailure::NoMemory);
  return std::memcmp(s.input.aes.verifier, header + saltSize, AesVerifierSize) == 0;
}

void DecodeData(StreamsRecord& s, const EntryPlan& plan) {
  if (plan.header.method == MethodStored) CopyStoredData(s);
  else if (Inflate(s.decoder, s.window, s.input.source, s.output.sink) == InflateNoMemory) FailStreams(s, StreamFailure::NoMemory);
  if (plan.aesStrength) ReadThroughInput(s);
}

bool FinishEntryData(StreamsRecord& s, const EntryPlan& plan) {
  FlushLastOutput(s);
  if (!plan.aesStrength) return true;
  ReadThroughInput(s);
  uint8_t stored[AesCodeSize];
  ReadExactlyAt(s, plan.dataOffset + plan.compressedSize - AesCodeSize, stored, AesCodeSize);
  bool matches = ZipAesCodeMatches(s.input.aes, stored);
  ZipAesWipe(s.input.aes);
  return matches;
}

// AE-2 keeps no CRC-32 of the plain data.
bool EntryIntact(const EntryPlan& plan, uint32_t crc, bool codeMatches) {
  bool keepsCrc = !plan.aesStrength || plan.aesKeepsCrc;
  return codeMatches && (!keepsCrc || crc == plan.header.crc);
}
