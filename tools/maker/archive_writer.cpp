#include "maker/archive_writer.h"

void RequireWideStub(const ArchiveWriter& w, const std::string& what) {
  if (!w.wide)
    throw Refusal(what + ", which needs ZIP64 and the stub " + w.stub +
                  " cannot unpack (it has no record for 64-bit sizes and offsets)");
}

namespace {
void Write(ArchiveWriter& w, const Bytes& bytes) {
  WriteAt(w.out, bytes.data(), bytes.size(), w.position);
  w.position += bytes.size();
}
}  // namespace

void BeginEntry(ArchiveWriter& w, ZipEntry& e, bool provisional) {
  w.encrypting = WillEncrypt(w.encryption, e);
  Bytes front;  // the encryption's bytes in front of the data
  if (w.encrypting) {
    // A ZipCrypto header checks the CRC-32's high byte, which a provisional entry has only at
    // its end: it gets a data descriptor, and the header checks the time's.
    if (provisional && w.encryption == Encryption::ZipCrypto) e.flags |= FlagDescriptor;
    front = BeginEncryption(w.openEncryption, w.encryption, *w.password, e);
    w.encrypted++;
  }
  if (w.inspect) w.inspect(e);
  e.localOffset = w.position;
  e.localZip64 = NeedsZip64(e.uncompressedSize) || NeedsZip64(e.compressedSize);
  if (e.localZip64) RequireWideStub(w, Named(e) + "it holds 4 GiB or more");
  if (NeedsZip64(e.localOffset)) RequireWideStub(w, Named(e) + "it begins 4 GiB or more into the self-extractor");
  w.openHeader.clear();
  AppendLocalHeader(w.openHeader, e);
  Write(w, w.openHeader);
  w.dataStart = w.position;
  Write(w, front);
}

void WriteEntryBytes(ArchiveWriter& w, const uint8_t* data, size_t length) {
  if (w.encrypting) {
    w.encryptedChunk.assign(data, data + length);
    EncryptChunk(w.openEncryption, w.encryptedChunk.data(), length);
    data = w.encryptedChunk.data();
  }
  WriteAt(w.out, data, length, w.position);
  w.position += length;
  if (w.progress) w.progress->Update(w.entries, w.position);
}

void RestartEntryData(ArchiveWriter& w) { w.position = w.dataStart; }

void FinishEntry(ArchiveWriter& w, ZipEntry& e) {
  if (w.encrypting) {
    Write(w, FinishEncryption(w.openEncryption));
    w.encrypting = false;
    if (e.method == MethodAes) e.crc = 0;  // AE-2: the authentication code stands in for it
  }
  e.compressedSize = w.position - w.dataStart;
  if (!e.localZip64 && (NeedsZip64(e.uncompressedSize) || NeedsZip64(e.compressedSize)))
    throw Refusal(Named(e) + "it grew to 4 GiB or more while it was packed");
  Bytes header;
  AppendLocalHeader(header, e);
  if (header.size() != w.openHeader.size()) throw Refusal(Named(e) + "its local header changed its length");
  if (header != w.openHeader) WriteAt(w.out, header.data(), header.size(), e.localOffset);
  if (e.flags & FlagDescriptor) {
    Bytes descriptor;
    AppendDescriptor(descriptor, e);
    Write(w, descriptor);
  }
  AppendCentralRecord(w.directory, e);
  w.entries++;
  if (w.progress) w.progress->Update(w.entries, w.position);
  w.totalSize += e.uncompressedSize;
  if (NeedsZip64(w.totalSize)) RequireWideStub(w, "the archive unpacks to 4 GiB or more");
}

uint64_t FinishArchive(ArchiveWriter& w, const Bytes& comment) {
  uint64_t directoryOffset = w.position;
  Bytes ends;
  uint64_t endRecord = AppendEndRecords(ends, w.position + w.directory.size(), w.entries, w.directory.size(),
                                        directoryOffset, comment);
  if (NeedsZip64(endRecord)) RequireWideStub(w, "the self-extractor comes to 4 GiB or more");
  Write(w, w.directory);
  Write(w, ends);
  return endRecord;
}
