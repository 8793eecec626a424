// Deflate by chunks that are compressed independently, on any thread, and joined into one deflate
// stream per entry, as pigz joins them: every chunk of an entry but its last ends on a byte
// boundary with an empty stored block and no final block. With libdeflate where the build found
// it, else with zlib at its best level.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// A file's data is read and deflated in chunks of this many bytes.
constexpr size_t ChunkSize = 512 * 1024;
// The most that DeflateChunk writes for a chunk of `length` bytes.
size_t DeflatedBound(size_t length);

// One per thread.
struct ChunkCompressor {
  ChunkCompressor();
  ~ChunkCompressor();
  struct State;
  std::unique_ptr<State> state;
};

// The chunk deflated into `out` (DeflatedBound bytes of room); its length, or 0 when the compressor
// failed. `before` are up to 32 KiB of the entry's data in front of the chunk, which zlib refers
// back to as pigz does (libdeflate, which cannot, compresses the chunk on its own).
size_t DeflateChunk(ChunkCompressor& c, const uint8_t* data, size_t length, const uint8_t* before, size_t beforeLength,
                    bool last, uint8_t* out);
// The window that a chunk refers back to: the bytes in front of it that DeflateChunk takes.
constexpr size_t ChunkWindow = 32768;
// Only zlib's chunks refer back; for libdeflate's nothing need be kept.
bool ChunksReferBack();

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length);
