/*
 * Feeds a compressed stream to the LZMA or Zstandard decoder piece by piece, and makes such
 * streams with liblzma and libzstd. Decode picks the decoder by the entry's codec, refills input
 * when it is used up, empties the output buffer after each call and stops at a result that asks
 * for neither. WithDictionary, Joined and WithoutLast turn a good stream into variants without
 * encoding again.
 */
#include "support/stream_decoding.h"

#include <zstd.h>

#include <algorithm>
#include <stdexcept>

StreamEntry LzmaEntry(const Bytes& stream, uint64_t uncompressedSize, bool endMarker) {
  return {Codec::Lzma, stream, stream.size(), uncompressedSize, endMarker};
}

StreamEntry ZstdEntry(const Bytes& stream, uint64_t uncompressedSize) {
  return {Codec::Zstd, stream, stream.size(), uncompressedSize, false};
}

namespace {
// The two decoders behind one face.
struct AnyDecoder {
  Codec codec;
  LzmaDecoderRecord lzma;
  ZstdDecoderRecord zstd;

  void Start(const StreamEntry& e, MemoryBudgetRecord* budget) {
    if (codec == Codec::Lzma) LzmaDecoderStart(lzma, e.compressedSize, e.uncompressedSize, e.endMarker, budget);
    else ZstdDecoderStart(zstd, e.compressedSize, e.uncompressedSize, budget);
  }
  StreamResult Decode(StreamBuffers& io) { return codec == Codec::Lzma ? LzmaDecode(lzma, io) : ZstdDecode(zstd, io); }
  const DecoderMemoryRecord& Memory() const { return codec == Codec::Lzma ? lzma.memory : zstd.memory; }
  void End() {
    if (codec == Codec::Lzma) LzmaDecoderEnd(lzma);
    else ZstdDecoderEnd(zstd);
  }
};

// Far more calls than any stream of these sizes needs: a decoder that goes round in circles.
unsigned MostCalls(const StreamEntry& e, size_t inputChunk, size_t outputChunk) {
  // Both chunk sizes must be above zero. A stream of 100,000 bytes stated to give 1,000,000, in
  // chunks of 65536 both ways, may take 16 + 4 * (1 + 15) = 80 calls.
  return static_cast<unsigned>(16 + 4 * (e.stream.size() / inputChunk + e.uncompressedSize / outputChunk));
}
}  // namespace

Decoding Decode(const StreamEntry& e, size_t inputChunk, size_t outputChunk, MemoryBudgetRecord* budget,
                bool keepOutput) {
  AnyDecoder d{e.codec, {}, {}};
  d.Start(e, budget);
  Decoding out{StreamResult::NeedsInput, {}, 0, 0, 0, 0};
  Bytes buffer(outputChunk);
  size_t fed = 0;
  StreamBuffers io{e.stream.data(), 0, buffer.data(), buffer.size()};
  // The break skips the count, so a stream finished by its first call reports 0 calls. Where the
  // limit ends the loop, the result still asks for input or room.
  for (unsigned most = MostCalls(e, inputChunk, outputChunk); out.calls < most; out.calls++) {
    // Once the stream is fed n is 0, and the decoder is called without input to hand out what it
    // still holds.
    if (io.inputLeft == 0) {
      size_t n = std::min(inputChunk, e.stream.size() - fed);
      io.input = e.stream.data() + fed;
      io.inputLeft = n;
      fed += n;
    }
    out.result = d.Decode(io);
    out.produced += static_cast<uint64_t>(io.output - buffer.data());
    if (keepOutput) out.output.insert(out.output.end(), buffer.data(), io.output);
    io.output = buffer.data();
    io.outputRoom = buffer.size();
    // Nothing is left to feed here, so going on would only repeat the same request up to the
    // limit.
    if (out.result == StreamResult::NeedsInput && io.inputLeft == 0 && fed == e.stream.size())
      throw std::logic_error("the decoder asks for input beyond the stream");
    if (out.result != StreamResult::NeedsInput && out.result != StreamResult::OutputFull) break;
  }
  out.reserved = d.Memory().reserved;
  out.peak = d.Memory().peak;
  d.End();
  return out;
}

Bytes LzmaStream(const Bytes& data, uint32_t preset, uint32_t dictionary) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, preset)) throw std::invalid_argument("preset");
  options.dict_size = dictionary;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  // Two bytes of version, the size 5 as a little-endian 16-bit number, then room for the five
  // property bytes that are encoded from index 4 on; the raw data follow at index 9.
  Bytes stream{9, 20, 5, 0, 0, 0, 0, 0, 0};
  if (lzma_properties_encode(filters, stream.data() + 4) != LZMA_OK) throw std::runtime_error("properties");
  size_t at = stream.size();
  stream.resize(at + data.size() + data.size() / 2 + 4096);
  size_t written = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), stream.data() + at, &written,
                             stream.size() - at) != LZMA_OK)
    throw std::runtime_error("lzma");
  stream.resize(at + written);
  stream.shrink_to_fit();
  return stream;
}

// The size lies behind the first property byte, lowest byte first: 0x00100000 puts 00 00 10 00 at
// indexes 5 to 8. The compressed data stay as they were.
Bytes WithDictionary(Bytes stream, uint32_t dictionary) {
  for (int i = 0; i < 4; i++) stream[5 + i] = static_cast<uint8_t>(dictionary >> (8 * i));
  return stream;
}

Bytes Joined(Bytes front, const Bytes& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

Bytes WithoutLast(Bytes bytes, size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

Bytes ZstdFrame(const Bytes& data, int level, unsigned windowLog, bool sized) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level);
  if (windowLog) ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, static_cast<int>(windowLog));
  if (sized) ZSTD_CCtx_setPledgedSrcSize(c, data.size());
  Bytes frame(ZSTD_compressBound(data.size()));
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  ZSTD_outBuffer out{frame.data(), frame.size(), 0};
  // Data passed on before the end leave the size unknown, as on a pipe, and the window as set.
  size_t left = ZSTD_compressStream2(c, &out, &in, ZSTD_e_continue);
  // ZSTD_e_end returns how much is still to be flushed, and 0 once the frame is complete. An error
  // code is also above 0, so it is tested first.
  while (!ZSTD_isError(left) && (left = ZSTD_compressStream2(c, &out, &in, ZSTD_e_end)) > 0) {
  }
  ZSTD_freeCCtx(c);
  if (ZSTD_isError(left)) throw std::runtime_error("zstd");
  frame.resize(out.pos);
  frame.shrink_to_fit();
  return frame;
}
