// Reading a ZIP archive through its central directory, refusing what the stub cannot read, and
// writing it anew in the form the stub reads: every local header made from the directory's
// record, each listed entry's data in order, then the directory.
#pragma once
#include "maker/entry_encryption.h"
#include "maker/zip_records.h"

struct ZipArchive {
  std::vector<ZipEntry> entries;
  Bytes comment;
};

ZipArchive ReadZipArchive(const Bytes& file);
// The archive as the stub reads it, its offsets counted from `base` (where it will stand in
// the self-extractor). `endRecordAt` receives the offset of the end record within the result.
// The entries that `encryption` covers are encrypted with `password` as they are written, and
// their records in `archive` changed to match.
Bytes WriteForStub(const Bytes& file, ZipArchive& archive, uint32_t base, uint32_t* endRecordAt, Encryption encryption,
                   const Password* password);
