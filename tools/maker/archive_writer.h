// The archive as the self-extractor holds it, written entry by entry in order: each local header
// in front of its data, then the directory and the end records, with ZIP64 fields exactly where a
// size, offset or count does not fit 32 bits, and only when the stub can read them. Entries that
// the options have encrypted are encrypted on their way to the file.
#pragma once
#include <functional>
#include <string>
#include <utility>

#include "maker/entry_encryption.h"
#include "maker/files.h"
#include "maker/progress.h"
#include "maker/zip_records.h"

struct ArchiveWriter {
  ArchiveWriter(OutputFile& file, uint64_t start, bool wideStub, std::string stubName,
                std::function<void(const ZipEntry&)> inspectEntry)
      : out(file), position(start), wide(wideStub), stub(std::move(stubName)), inspect(std::move(inspectEntry)) {}
  OutputFile& out;
  uint64_t position;  // where the next byte goes: an offset in the self-extractor
  bool wide;          // the stub reads 64-bit sizes and offsets
  std::string stub;   // named when a value would need them and it does not
  std::function<void(const ZipEntry&)> inspect;  // sees each entry before it is written
  Encryption encryption = Encryption::None;
  const Password* password = nullptr;  // where `encryption` is not None
  Bytes directory;
  uint64_t entries = 0, totalSize = 0;
  size_t encrypted = 0;  // entries the maker encrypted
  Bytes openHeader;  // the local header of the entry being written, as it was written
  uint64_t dataStart = 0;
  bool encrypting = false;
  EntryEncryption openEncryption;
  Bytes encryptedChunk;
  ProgressLine* progress = nullptr;  // told of each piece written, where it is shown
};

// What a stub without 64-bit parameters cannot unpack is refused before it is written: `what`
// needs ZIP64.
void RequireWideStub(const ArchiveWriter& w, const std::string& what);

// Writes the entry's local header from its fields, and begins its encryption where the options
// ask for it. `provisional`: its CRC-32 and sizes are not final yet (FinishEntry brings the
// header up to date), but no smaller than the final ones where those need ZIP64.
void BeginEntry(ArchiveWriter& w, ZipEntry& e, bool provisional = false);
// The one place where an entry's data pass on to the file, in order and chunk by chunk; they
// are encrypted here.
void WriteEntryBytes(ArchiveWriter& w, const uint8_t* data, size_t length);
// The entry's data are written anew from their start (not for an encrypted entry).
void RestartEntryData(ArchiveWriter& w);
// The entry's CRC-32, method and uncompressed size are final: its compressed size is what was
// written, its header is rewritten where they changed, its descriptor follows where flag bit 3
// asks for one, and its directory record is made.
void FinishEntry(ArchiveWriter& w, ZipEntry& e);
// The directory and the end records; returns the end record's offset. `position` is the end.
uint64_t FinishArchive(ArchiveWriter& w, const Bytes& comment);
