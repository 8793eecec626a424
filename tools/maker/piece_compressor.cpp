#include "maker/piece_compressor.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>
#ifdef STOWLY_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {
// Room for the empty stored block that ends a chunk, or the byte and block of one.
constexpr size_t MarkerRoom = 8;

// Zstandard's levels for -1 ... -9: its default (3) at -3, its best without a window of more
// than 8 MiB (19) at -9.
constexpr int ZstdLevels[] = {1, 2, 3, 5, 7, 9, 12, 16, 19};
constexpr int ZstdDefaultLevel = 3;

int ZstdLevel(int level) { return level == NoLevel ? ZstdDefaultLevel : ZstdLevels[level - 1]; }

// Every frame states its size, which lets a reader allocate no more than it.
struct ZstdState {
  explicit ZstdState(int level) : context(ZSTD_createCCtx()) {
    if (!context || ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, ZstdLevel(level))))
      throw std::bad_alloc();
  }
  ~ZstdState() { ZSTD_freeCCtx(context); }
  ZSTD_CCtx* context;
};

size_t ZstdFrame(ZstdState& s, const uint8_t* data, size_t length, uint8_t* out) {
  size_t n = ZSTD_compress2(s.context, out, ZSTD_compressBound(length), data, length);
  return ZSTD_isError(n) ? 0 : n;
}

#ifdef STOWLY_HAVE_LIBDEFLATE
// Without a level: the fastest whose output is no larger than that of zip -9
// (bench/maker_bench.py); -9 is the slowest and smallest.
int LibdeflateLevel(int level) { return level == NoLevel ? 8 : level == BestLevel ? 12 : level; }
constexpr size_t SinkSize = 65536;

struct DeflateState {
  explicit DeflateState(int level) : compressor(libdeflate_alloc_compressor(LibdeflateLevel(level))) {
    if (!compressor || !readerReady) throw std::bad_alloc();
  }
  ~DeflateState() {
    if (compressor) libdeflate_free_compressor(compressor);
    if (readerReady) inflateEnd(&reader);
  }
  libdeflate_compressor* compressor;
  z_stream reader{};  // finds a chunk's final block
  bool readerReady = inflateInit2(&reader, -15) == Z_OK;
  uint8_t sink[SinkSize];
  std::vector<uint8_t> zeroChunk;  // a whole chunk of zeros (a hole of a sparse file), deflated
};

// libdeflate ends every stream with a final block. The chunk's blocks are read (by zlib, which
// stops at each block's end) to find where the final one begins; its final bit is cleared and an
// empty stored block appended, which takes the final block's free bits and ends on a byte.
size_t WithoutFinalBlock(DeflateState& s, uint8_t* out, size_t length) {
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

size_t Deflate(DeflateState& s, const uint8_t* data, size_t length, bool last, uint8_t* out) {
  size_t n = libdeflate_deflate_compress(s.compressor, data, length, out, CompressedBound(length) - MarkerRoom);
  if (n == 0 || last) return n;
  return WithoutFinalBlock(s, out, n);
}

// Chunks that are not an entry's last all have the same length, so a chunk of zeros is
// deflated once and its stream taken again.
size_t DeflateChunk(DeflateState& s, const uint8_t* data, size_t length, const uint8_t*, size_t, bool last, uint8_t* out) {
  if (last || length != ChunkSize || !AllZero(data, length)) return Deflate(s, data, length, last, out);
  if (s.zeroChunk.empty()) {
    s.zeroChunk.resize(CompressedBound(length));
    s.zeroChunk.resize(Deflate(s, data, length, false, s.zeroChunk.data()));
  }
  std::memcpy(out, s.zeroChunk.data(), s.zeroChunk.size());
  return s.zeroChunk.size();
}

constexpr bool DeflateRefersBack = false;
#else
// Without a level: zlib's best, as -9.
int ZlibLevel(int level) { return level == NoLevel ? Z_BEST_COMPRESSION : level; }

struct DeflateState {
  explicit DeflateState(int level)
      : ready(deflateInit2(&stream, ZlibLevel(level), Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK) {
    if (!ready) throw std::bad_alloc();
  }
  ~DeflateState() {
    if (ready) deflateEnd(&stream);
  }
  z_stream stream{};
  bool ready;
};

// A chunk that is not the last ends with a sync flush: an empty stored block, on a byte.
size_t DeflateChunk(DeflateState& s, const uint8_t* data, size_t length, const uint8_t* before, size_t beforeLength,
                    bool last, uint8_t* out) {
  z_stream& z = s.stream;
  if (deflateReset(&z) != Z_OK) return 0;
  if (beforeLength > 0 && deflateSetDictionary(&z, before, static_cast<uInt>(beforeLength)) != Z_OK) return 0;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(length);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(CompressedBound(length));
  int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  if (z.avail_in != 0 || result != (last ? Z_STREAM_END : Z_OK)) return 0;
  return z.total_out;
}

constexpr bool DeflateRefersBack = true;
#endif
}  // namespace

// More than either library's own bound, and the marker behind it.
size_t CompressedBound(size_t length) { return std::max(length + length / 256 + 1024, ZSTD_compressBound(length)); }

struct ChunkCompressor::State {
  std::unique_ptr<DeflateState> deflate;
  std::unique_ptr<ZstdState> zstd;
};

ChunkCompressor::ChunkCompressor(const Compression& c) : state(new State) {
  if (c.method == Method::Zstd) state->zstd.reset(new ZstdState(c.level));
  else state->deflate.reset(new DeflateState(c.level));
}

ChunkCompressor::~ChunkCompressor() = default;

size_t CompressChunk(ChunkCompressor& c, const uint8_t* data, size_t length, const uint8_t* before, size_t beforeLength,
                     bool last, uint8_t* out) {
  if (c.state->zstd) return ZstdFrame(*c.state->zstd, data, length, out);
  return DeflateChunk(*c.state->deflate, data, length, before, beforeLength, last, out);
}

bool ChunksReferBack(const Compression& c) { return c.method == Method::Deflate && DeflateRefersBack; }

#ifdef STOWLY_HAVE_LIBDEFLATE
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length) { return libdeflate_crc32(crc, data, length); }
#else
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length) {
  return static_cast<uint32_t>(crc32_z(crc, data, length));
}
#endif
