#include "maker/deflate_chunks.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <vector>
#ifdef STOWLY_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {
// Room for the empty stored block that ends a chunk, or the byte and block of one.
constexpr size_t MarkerRoom = 8;
}  // namespace

// More than either library's own bound, and the marker behind it.
size_t DeflatedBound(size_t length) { return length + length / 256 + 1024; }

#ifdef STOWLY_HAVE_LIBDEFLATE
namespace {
// The fastest level whose output is no larger than that of zip -9 (bench/maker_bench.py).
constexpr int Level = 8;
constexpr size_t SinkSize = 65536;
}  // namespace

struct ChunkCompressor::State {
  ~State() {
    if (compressor) libdeflate_free_compressor(compressor);
    if (readerReady) inflateEnd(&reader);
  }
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(Level);
  z_stream reader{};  // finds a chunk's final block
  bool readerReady = inflateInit2(&reader, -15) == Z_OK;
  uint8_t sink[SinkSize];
  std::vector<uint8_t> zeroChunk;  // a whole chunk of zeros (a hole of a sparse file), deflated
};

ChunkCompressor::ChunkCompressor() : state(new State) {
  if (!state->compressor || !state->readerReady) throw std::bad_alloc();
}

ChunkCompressor::~ChunkCompressor() = default;

namespace {
// libdeflate ends every stream with a final block. The chunk's blocks are read (by zlib, which
// stops at each block's end) to find where the final one begins; its final bit is cleared and an
// empty stored block appended, which takes the final block's free bits and ends on a byte.
size_t WithoutFinalBlock(ChunkCompressor::State& s, uint8_t* out, size_t length) {
  z_stream& z = s.reader;
  if (inflateReset(&z) != Z_OK) return 0;
  z.next_in = out;
  z.avail_in = static_cast<uInt>(length);
  uint64_t blockStart = 0;  // the bit where the block being read begins
  for (;;) {
    z.next_out = s.sink;
    z.avail_out = SinkSize;
    int result = inflate(&z, Z_BLOCK);
    if (result != Z_OK && result != Z_BUF_ERROR) return 0;
    bool atBlockEnd = z.data_type & 128;
    if (!atBlockEnd) {
      if (z.avail_in == 0 && z.avail_out != 0) return 0;  // the stream stops short
      continue;
    }
    uint64_t end = uint64_t{z.total_in} * 8 - (z.data_type & 7);
    if (!(z.data_type & 64)) {
      blockStart = end;
      continue;
    }
    if (z.avail_in != 0 || (end + 7) / 8 != length) return 0;
    out[blockStart / 8] &= static_cast<uint8_t>(~(1u << (blockStart % 8)));
    if (length * 8 - end < 3) out[length++] = 0;  // the stored block's three header bits
    for (uint8_t b : {0x00, 0x00, 0xFF, 0xFF}) out[length++] = b;
    return length;
  }
}

bool AllZero(const uint8_t* data, size_t length) {
  return length > 0 && data[0] == 0 && std::memcmp(data, data + 1, length - 1) == 0;
}

size_t Deflate(ChunkCompressor::State& s, const uint8_t* data, size_t length, bool last, uint8_t* out) {
  size_t n = libdeflate_deflate_compress(s.compressor, data, length, out, DeflatedBound(length) - MarkerRoom);
  if (n == 0 || last) return n;
  return WithoutFinalBlock(s, out, n);
}
}  // namespace

// Chunks that are not an entry's last all have the same length, so a chunk of zeros is
// deflated once and its stream taken again.
size_t DeflateChunk(ChunkCompressor& c, const uint8_t* data, size_t length, const uint8_t*, size_t, bool last,
                    uint8_t* out) {
  ChunkCompressor::State& s = *c.state;
  if (last || length != ChunkSize || !AllZero(data, length)) return Deflate(s, data, length, last, out);
  if (s.zeroChunk.empty()) {
    s.zeroChunk.resize(DeflatedBound(length));
    s.zeroChunk.resize(Deflate(s, data, length, false, s.zeroChunk.data()));
  }
  std::memcpy(out, s.zeroChunk.data(), s.zeroChunk.size());
  return s.zeroChunk.size();
}

bool ChunksReferBack() { return false; }

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length) { return libdeflate_crc32(crc, data, length); }

#else
struct ChunkCompressor::State {
  ~State() {
    if (ready) deflateEnd(&stream);
  }
  z_stream stream{};
  bool ready = deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK;
};

ChunkCompressor::ChunkCompressor() : state(new State) {
  if (!state->ready) throw std::bad_alloc();
}

ChunkCompressor::~ChunkCompressor() = default;

// A chunk that is not the last ends with a sync flush: an empty stored block, on a byte.
size_t DeflateChunk(ChunkCompressor& c, const uint8_t* data, size_t length, const uint8_t* before, size_t beforeLength,
                    bool last, uint8_t* out) {
  z_stream& z = c.state->stream;
  if (deflateReset(&z) != Z_OK) return 0;
  if (beforeLength > 0 && deflateSetDictionary(&z, before, static_cast<uInt>(beforeLength)) != Z_OK) return 0;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(length);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(DeflatedBound(length));
  int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  if (z.avail_in != 0 || result != (last ? Z_STREAM_END : Z_OK)) return 0;
  return z.total_out;
}

bool ChunksReferBack() { return true; }

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length) {
  return static_cast<uint32_t>(crc32_z(crc, data, length));
}
#endif
