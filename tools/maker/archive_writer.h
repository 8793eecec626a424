// The archive as the self-extractor holds it, written entry by entry in order: each local header
// in front of its data, then the directory and the end records, with ZIP64 fields exactly where a
// size, offset or count does not fit 32 bits, and only when the stub can read them. Entries that
// the options have encrypted are encrypted on their way to the file.
#pragma once
#include <functional>
#include <string>

#include "maker/entry_encryption.h"
#include "maker/files.h"
#include "maker/progress.h"
#include "maker/zip_records.h"

class ArchiveWriter {
 public:
  struct Settings {
    bool wideStub;          // the stub reads 64-bit sizes and offsets
    std::string stubName;   // named when a value would need them and it does not
    Encryption encryption;  // what the options ask of the entries
    const Password* password;  // where `encryption` is not None
    ProgressLine* progress;    // told of each piece written, where it is shown
    std::function<void(const ZipEntry&)> inspect;  // sees each entry before it is written
  };
  // The archive begins at `start` of `file`.
  ArchiveWriter(OutputFile& file, uint64_t start, Settings settings);

  // What a stub without 64-bit parameters cannot unpack is refused before it is written: `what`
  // needs ZIP64.
  void RequireWideStub(const std::string& what) const;
  // Writes the entry's local header from its fields, and begins its encryption where the
  // options ask for it. `provisional`: its CRC-32 and sizes are not final yet (FinishEntry
  // brings the header up to date), but no smaller than the final ones where those need ZIP64.
  void BeginEntry(ZipEntry& e, bool provisional = false);
  // The one place where an entry's data pass on to the file, in order and chunk by chunk; they
  // are encrypted here.
  void WriteEntryBytes(const uint8_t* data, size_t length);
  // The entry's data are written anew from their start (not for an encrypted entry).
  void RestartEntryData();
  // The entry's CRC-32, method and uncompressed size are final: its compressed size is what was
  // written, its header is rewritten where they changed, its descriptor follows where flag bit 3
  // asks for one, and its directory record is made.
  void FinishEntry(ZipEntry& e);
  // The directory and the end records; returns the end record's offset.
  uint64_t FinishArchive(const Bytes& comment);

  bool WideStub() const { return settings_.wideStub; }
  uint64_t End() const { return position_; }  // where the next byte goes: the end once finished
  uint64_t Entries() const { return entries_; }
  uint64_t TotalSize() const { return totalSize_; }  // unpacked
  size_t Encrypted() const { return encrypted_; }   // entries encrypted here
  Encryption EncryptionAsked() const { return settings_.encryption; }

 private:
  void Write(const Bytes& bytes);

  OutputFile& out_;
  Settings settings_;
  uint64_t position_;
  Bytes directory_;
  uint64_t entries_ = 0, totalSize_ = 0;
  size_t encrypted_ = 0;
  // The entry being written: its local header as it was written, where its data begin, and its
  // encryption.
  Bytes openHeader_;
  uint64_t dataStart_ = 0;
  bool encrypting_ = false;
  EntryEncryption openEncryption_;
  Bytes encryptedChunk_;
};
