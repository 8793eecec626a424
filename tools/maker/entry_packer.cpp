/*
 * Chooses the packer and its number of threads, and gives the packers their common access to a
 * file: a loop that fills a buffer from a given position, and a fallback that copies the file into
 * its entry uncompressed. Reads go by position and leave the descriptor's own offset alone, so the
 * fallback can begin again at byte 0 after a compressor has read to the end.
 */
#include "maker/entry_packer.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "maker/lzma_entries.h"
#include "maker/parallel_pieces.h"
#include "maker/piece_compressor.h"

namespace {
constexpr unsigned MostThreads = 16;
}  // namespace

unsigned PackingThreads() {
  if (const char* set = std::getenv("STOWLY_THREADS")) {
    long n = std::strtol(set, nullptr, 10);
    // Text that is no number gives 0 and, like a negative number, falls through to the CPU count;
    // 64 becomes 16.
    if (n >= 1) return static_cast<unsigned>(std::min<long>(n, MostThreads));
  }
  cpu_set_t cpus;
  long n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : sysconf(_SC_NPROCESSORS_ONLN);
  return static_cast<unsigned>(std::clamp<long>(n, 1, MostThreads));
}

std::unique_ptr<EntryPacker> PackerFor(const Compression& c, ArchiveWriter& writer) {
  if (c.method == Method::Lzma && !Stores(c)) return std::unique_ptr<EntryPacker>(new LzmaEntries(writer, c.level));
  return std::unique_ptr<EntryPacker>(new ParallelPieces(writer, c));
}

size_t ReadEntryFile(const ZipEntry& e, int fd, uint64_t at, uint8_t* into, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd, into + done, length - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Refusal("\"" + e.name + "\": " + std::strerror(errno));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void StoreFileInstead(ArchiveWriter& w, ZipEntry& e, int fd, uint64_t length) {
  w.RestartEntryData();
  Bytes buffer(ChunkSize);
  uint32_t crc = 0;
  for (uint64_t at = 0; at < length;) {
    size_t n = ReadEntryFile(e, fd, at, buffer.data(), static_cast<size_t>(std::min<uint64_t>(ChunkSize, length - at)));
    if (n == 0) break;
    crc = Crc32(crc, buffer.data(), n);
    w.WriteEntryBytes(buffer.data(), n);
    at += n;
  }
  // e.crc must already hold the checksum of the bytes that were compressed.
  if (crc != e.crc) throw Refusal("\"" + e.name + "\": the file changed while it was packed");
  e.method = MethodStored;
  // Stored data carry no end marker, so the bit goes, set or not.
  e.flags &= static_cast<uint16_t>(~FlagLzmaEndMarker);
}
