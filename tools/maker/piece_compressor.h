// Chunks of an entry compressed independently, on any thread. Deflate chunks are joined into one
// deflate stream per entry, as pigz joins them: every chunk of an entry but its last ends on a
// byte boundary with an empty stored block and no final block (with libdeflate where the build
// found it, else with zlib). A Zstandard chunk is a frame of its own, which readers take one
// behind the other; an LZMA entry is one stream (maker/lzma_entries.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "maker/compression.h"

// A file's data is read and compressed in chunks of this many bytes.
constexpr size_t ChunkSize = 512 * 1024;
// The most that CompressChunk writes for a chunk of `length` bytes.
size_t CompressedBound(size_t length);

// One per thread, for deflate or Zstandard at a level (not for storing).
struct ChunkCompressor {
  explicit ChunkCompressor(const Compression& compression);
  ~ChunkCompressor();
  struct State;
  std::unique_ptr<State> state;
};

// The chunk compressed into `out` (CompressedBound bytes of room); its length, or 0 when the
// compressor failed. `before` are up to 32 KiB of the entry's data in front of the chunk, which
// zlib refers back to as pigz does (libdeflate, which cannot, and Zstandard, whose frames stand
// alone, compress the chunk on its own).
size_t CompressChunk(ChunkCompressor& c, const uint8_t* data, size_t length, const uint8_t* before, size_t beforeLength,
                     bool last, uint8_t* out);
// The window that a chunk refers back to: the bytes in front of it that CompressChunk takes.
constexpr size_t ChunkWindow = 32768;
// Only zlib's chunks refer back; for the others nothing need be kept.
bool ChunksReferBack(const Compression& compression);

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length);
