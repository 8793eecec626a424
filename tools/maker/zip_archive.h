// Reading a ZIP archive through its central directory, refusing what the stub cannot read, and
// writing it anew in the form the stub reads: every local header made from the directory's
// record, each listed entry's data copied unchanged in order, then the directory.
#pragma once
#include "maker/archive_writer.h"
#include "maker/files.h"

struct ZipArchive {
  std::vector<ZipEntry> entries;
  Bytes comment;
};

ZipArchive ReadZipArchive(const InputFile& file);
// The entries' data are copied by pieces, never whole; those that the writer's options cover
// are encrypted on the way.
void WriteForStub(const InputFile& file, const ZipArchive& archive, ArchiveWriter& writer);
