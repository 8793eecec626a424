// What packs a folder's entries into the archive, on all cores, writing them in the order they
// were added: by chunks side by side for deflate, Zstandard and storing (maker/parallel_pieces.h),
// by entries side by side for LZMA, one stream an entry (maker/lzma_entries.h). Deterministic:
// the archive does not depend on the number of threads.
#pragma once
#include <memory>

#include "maker/archive_writer.h"
#include "maker/compression.h"

// The worker threads: STOWLY_THREADS where it is set, else as many as the process may use
// CPUs, at most 16.
unsigned PackingThreads();

class EntryPacker {
 public:
  virtual ~EntryPacker() = default;
  // An entry whose data are read from `fd` to its end (`size` is what the file claims); the
  // descriptor is closed once they are written.
  virtual void AddFile(const ZipEntry& e, int fd, uint64_t size) = 0;
  // An entry whose data are `data`, or that has none.
  virtual void AddData(const ZipEntry& e, const Bytes& data) = 0;
  // Writes what is still waiting.
  virtual void Finish() = 0;
};

std::unique_ptr<EntryPacker> PackerFor(const Compression& compression, ArchiveWriter& writer);

// Up to `length` bytes of the file from `at`, fewer only at its end; a failure names the entry.
size_t ReadEntryFile(const ZipEntry& e, int fd, uint64_t at, uint8_t* into, size_t length);
// The compression saved nothing: the entry's data are written anew, the file's first `length`
// bytes as they are, if they are still what was compressed (not for an encrypted entry, whose
// data were encrypted as they were written).
void StoreFileInstead(ArchiveWriter& writer, ZipEntry& e, int fd, uint64_t length);
