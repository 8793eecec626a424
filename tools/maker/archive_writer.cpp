/*
 * Lays the archive into the output file at a running position, one entry at a time. BeginEntry
 * writes the local header, WriteEntryBytes the data, and FinishEntry settles the sizes and adds a
 * directory record in memory; FinishArchive writes the collected directory behind the last entry.
 * The open header, data start and cipher state exist once, so an entry must be finished before the
 * next begins.
 */
#include "maker/archive_writer.h"

#include <utility>

ArchiveWriter::ArchiveWriter(OutputFile& file, uint64_t start, Settings settings)
    : out_(file), settings_(std::move(settings)), position_(start) {}

void ArchiveWriter::RequireWideStub(const std::string& what) const {
  if (!settings_.wideStub)
    throw Refusal(what + ", which needs ZIP64 and the stub " + settings_.stubName +
                  " cannot unpack (it has no record for 64-bit sizes and offsets)");
}

void ArchiveWriter::Write(const Bytes& bytes) {
  WriteAt(out_, bytes.data(), bytes.size(), position_);
  position_ += bytes.size();
}

void ArchiveWriter::BeginEntry(ZipEntry& e, bool provisional) {
  encrypting_ = WillEncrypt(settings_.encryption, e);
  Bytes front;  // the encryption's bytes in front of the data
  if (encrypting_) {
    // A ZipCrypto header checks the CRC-32's high byte, which a provisional entry has only at
    // its end: it gets a data descriptor, and the header checks the time's.
    if (provisional && settings_.encryption == Encryption::ZipCrypto) e.flags |= FlagDescriptor;
    // This changes the entry's flags, method, sizes and extra fields, so it comes before the ZIP64
    // tests and the header built from them.
    front = BeginEncryption(openEncryption_, settings_.encryption, *settings_.password, e);
    encrypted_++;
  }
  if (settings_.inspect) settings_.inspect(e);
  e.localOffset = position_;
  // Decided once for the entry: the data follow the header directly, so FinishEntry has no room to
  // add the 64-bit fields.
  e.localZip64 = NeedsZip64(e.uncompressedSize) || NeedsZip64(e.compressedSize);
  if (e.localZip64) RequireWideStub(Named(e) + "it holds 4 GiB or more");
  if (NeedsZip64(e.localOffset)) RequireWideStub(Named(e) + "it begins 4 GiB or more into the self-extractor");
  openHeader_.clear();
  AppendLocalHeader(openHeader_, e);
  Write(openHeader_);
  // Taken before `front` is written, so the salt or encryption header counts towards the
  // compressed size.
  dataStart_ = position_;
  Write(front);
}

void ArchiveWriter::WriteEntryBytes(const uint8_t* data, size_t length) {
  if (encrypting_) {
    // Encryption works in place, and the caller's bytes are const, so a copy is encrypted.
    encryptedChunk_.assign(data, data + length);
    EncryptChunk(openEncryption_, encryptedChunk_.data(), length);
    data = encryptedChunk_.data();
  }
  WriteAt(out_, data, length, position_);
  position_ += length;
  if (settings_.progress) settings_.progress->Update(entries_, position_);
}

// Only the position goes back. The cipher's state does not, and `front` would be overwritten,
// hence no restart for encrypted entries.
void ArchiveWriter::RestartEntryData() { position_ = dataStart_; }

void ArchiveWriter::FinishEntry(ZipEntry& e) {
  if (encrypting_) {
    // The authentication code goes out before the compressed size is taken, which includes it.
    Write(FinishEncryption(openEncryption_));
    encrypting_ = false;
    if (e.method == MethodAes) e.crc = 0;  // AE-2: the authentication code stands in for it
  }
  e.compressedSize = position_ - dataStart_;
  if (!e.localZip64 && (NeedsZip64(e.uncompressedSize) || NeedsZip64(e.compressedSize)))
    throw Refusal(Named(e) + "it grew to 4 GiB or more while it was packed");
  Bytes header;
  AppendLocalHeader(header, e);
  // A longer header would overwrite the first data bytes, and a shorter one would leave a gap in
  // front of them.
  if (header.size() != openHeader_.size()) throw Refusal(Named(e) + "its local header changed its length");
  if (header != openHeader_) WriteAt(out_, header.data(), header.size(), e.localOffset);
  if (e.flags & FlagDescriptor) {
    Bytes descriptor;
    AppendDescriptor(descriptor, e);
    Write(descriptor);
  }
  AppendCentralRecord(directory_, e);
  entries_++;
  if (settings_.progress) settings_.progress->Update(entries_, position_);
  totalSize_ += e.uncompressedSize;
  if (NeedsZip64(totalSize_)) RequireWideStub("the archive unpacks to 4 GiB or more");
}

uint64_t ArchiveWriter::FinishArchive(const Bytes& comment) {
  uint64_t directoryOffset = position_;
  Bytes ends;
  // The end records are built before the directory is written, so a refusal comes before either
  // reaches the file.
  uint64_t endRecord = AppendEndRecords(ends, position_ + directory_.size(), entries_, directory_.size(), directoryOffset, comment);
  if (NeedsZip64(endRecord)) RequireWideStub("the self-extractor comes to 4 GiB or more");
  Write(directory_);
  Write(ends);
  return endRecord;
}
