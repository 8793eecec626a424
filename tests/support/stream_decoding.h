// An entry's LZMA or Zstandard stream decoded through the codecs' decoders, in chunks of the
// caller's sizes as the stub would feed them, and streams made here for the tests.
#pragma once
#include <cstdint>
#include <vector>

#include "codecs/lzma_decoder.h"
#include "codecs/zstd_decoder.h"

using Bytes = std::vector<uint8_t>;

enum class Codec { Lzma, Zstd };

// (input chunk, output buffer) for the decoders: byte by byte, odd sizes, the stub's 64 KiB.
constexpr size_t Chunkings[][2] = {{1, 1}, {7, 333}, {65536, 65536}, {1 << 20, 4096}};
constexpr uint64_t MiB = 1 << 20;

struct StreamEntry {
  Codec codec;
  Bytes stream;
  uint64_t compressedSize, uncompressedSize;  // as the entry states them
  bool endMarker;                             // LZMA: flag bit 1
};
StreamEntry LzmaEntry(const Bytes& stream, uint64_t uncompressedSize, bool endMarker = true);
StreamEntry ZstdEntry(const Bytes& stream, uint64_t uncompressedSize);

struct Decoding {
  StreamResult result;
  Bytes output;       // where it was kept
  uint64_t produced;  // bytes written
  uint64_t reserved, peak;  // of the decoder's memory at its end
  unsigned calls;
};
// The whole stream in input chunks of `inputChunk` bytes into output buffers of `outputChunk`.
Decoding Decode(const StreamEntry& entry, size_t inputChunk, size_t outputChunk, MemoryBudgetRecord* budget = nullptr,
                bool keepOutput = true);

// Method 14's form: a version, the properties' size and the properties in front of raw LZMA
// data, which liblzma ends with its end marker.
Bytes LzmaStream(const Bytes& data, uint32_t preset, uint32_t dictionary);
// The same stream with the properties' dictionary size replaced.
Bytes WithDictionary(Bytes stream, uint32_t dictionary);
Bytes Joined(Bytes front, const Bytes& back);
Bytes WithoutLast(Bytes bytes, size_t count);

// One Zstandard frame; without its size (as a compressor on a pipe writes it) where `sized` is false.
Bytes ZstdFrame(const Bytes& data, int level, unsigned windowLog, bool sized);
