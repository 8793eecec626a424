// Codec speed in one process on the same data: the decoder against zlib's raw inflate (and
// libdeflate's, where it is installed), in memory and on the stub's file path (chunked input,
// the output buffer with its CRC-32, written to /dev/null), CRC-32 against zlib's crc32, the
// decryption keystream, and AES-256 (decryption with its authentication code, in the stub's
// chunks of 64 KiB, and the key derivation that each entry needs) on the SHA instructions and
// on the portable SHA-1, each against its bar, with Nettle's derivation beside ours where
// nettle-dev is installed (here only: nothing that ships links it).
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>
#ifdef STOWLY_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#ifdef STOWLY_HAVE_NETTLE
#include <nettle/pbkdf2.h>
#endif

#include "codecs/crc32.h"
#include "codecs/sha1.h"
#include "codecs/inflate.h"
#include "codecs/zip_aes.h"
#include "codecs/zipcrypt.h"
#include "extract/streams.h"
#include "support/deflate_streams.h"
#include "support/inflate_runner.h"
#include "support/stub_in_process.h"

namespace {
// The steady clock never steps back, so a change of the system time cannot spoil a measurement.
double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Keeps the fastest round, since other load on the machine can only add time. With no rounds the
// starting 1e30 stays and the rates print as 0.0.
double BestSeconds(int rounds, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < rounds; i++) best = std::min(best, Seconds(work));
  return best;
}

// The best time of each, the works taking turns round by round, so that a busy machine
// slows them alike.
std::vector<double> BestSecondsInTurn(int rounds, const std::vector<std::function<void()>>& works) {
  // One slot per work, in the order given, so callers pick a result by its position.
  std::vector<double> best(works.size(), 1e30);
  for (int i = 0; i < rounds; i++)
    for (size_t w = 0; w < works.size(); w++) best[w] = std::min(best[w], Seconds(works[w]));
  return best;
}

double MegabytesPerSecond(size_t bytes, double seconds) { return bytes / seconds / 1e6; }

// Takes times, not rates, so the ratio is theirs over ours: 0.05 s against zlib's 0.10 s prints
// 2.00, and above 1 ours is faster.
void Report(const char* what, size_t bytes, double ours, double theirs) {
  std::printf("%-22s ours %8.1f MB/s   zlib %8.1f MB/s   ratio %.2f\n", what, MegabytesPerSecond(bytes, ours),
              MegabytesPerSecond(bytes, theirs), theirs / ours);
}

void ZlibRawInflate(const Bytes& stream, Bytes& out) {
  z_stream z{};
  // Negative window bits select raw deflate, with no zlib header or checksum, and a window of 32
  // KiB.
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // Input and output are both there in full, so one call must reach the stream's end; anything
  // else would time a partial decode.
  if (inflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  inflateEnd(&z);
}

// In memory: ours, zlib's and (where installed) libdeflate's, in turn.
void CompareInMemory(const char* name, const Bytes& data, const Bytes& stream, int rounds) {
  // All works write to this one buffer, sized to exactly the expected output.
  Bytes out(data.size());
  std::vector<std::function<void()>> works = {
      [&] {
        if (InflateMemory(stream.data(), static_cast<uint32_t>(stream.size()), out.data(), static_cast<uint32_t>(out.size())) != InflateOk)
          std::abort();
      },
      [&] { ZlibRawInflate(stream, out); }};
#ifdef STOWLY_HAVE_LIBDEFLATE
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  works.push_back([&] {
    size_t got = 0;
    if (libdeflate_deflate_decompress(decompressor, stream.data(), stream.size(), out.data(), out.size(), &got) != LIBDEFLATE_SUCCESS ||
        got != out.size())
      std::abort();
  });
#endif
  // An untimed run first, whose bytes are compared with the source. The timed rounds check only
  // status, and libdeflate's the length too.
  works[0]();
  if (out != data) std::abort();
  std::vector<double> best = BestSecondsInTurn(rounds, works);
  Report(name, data.size(), best[0], best[1]);
#ifdef STOWLY_HAVE_LIBDEFLATE
  libdeflate_free_decompressor(decompressor);
  // This quotient runs the other way from Report's ratio: it is our time over libdeflate's, so
  // below 1 ours is faster.
  std::printf("%-22s libdeflate %8.1f MB/s   our time %.2fx libdeflate's\n", "", MegabytesPerSecond(data.size(), best[2]),
              best[0] / best[2]);
#endif
}

// Seeds count from 1, so the parts come as text, binary, then random (1, 2 and 3 modulo 3), the
// random ones asked for at a quarter of the others' size. The last part may overshoot, and the
// final resize cuts it.
Bytes Mixed(size_t size) {
  Bytes out;
  for (uint32_t seed = 1; out.size() < size; seed++) {
    Bytes part = seed % 3 == 0 ? RandomSample(65536, seed) : seed % 3 == 1 ? TextSample(262144, seed) : BinarySample(262144, seed);
    out.insert(out.end(), part.begin(), part.end());
  }
  out.resize(size);
  return out;
}
const char* Verdict(bool met) { return met ? "met" : "missed"; }

// The stub's work per AES-256 entry: its keys derived, its data decrypted and authenticated.
void CompareAes(Bytes data, int rounds, bool instructions) {
  // A process-wide switch, set here for the whole comparison and put back to what the processor
  // supports at the end.
  Sha1InstructionsEnabled = instructions;
  const char* path = instructions ? "SHA instructions" : "portable SHA-1";
  ZipAesRecord aes;
  ZipAesInit(aes);
  const uint8_t password[] = "benchmark", salt[AesLargestSaltSize] = {};
  auto derive = [&] {
    if (!ZipAesDeriveKeys(aes, password, sizeof password - 1, salt, AesStrength256)) std::abort();
  };
  // The data is a copy of the caller's, because decryption works in place; each round decrypts
  // what the last one left, as only the time matters. The derivation is timed along with it, so a
  // small size lowers the rate.
  double decryption = BestSeconds(rounds, [&] {
    derive();
    for (size_t at = 0; at < data.size(); at += 65536) ZipAesDecrypt(aes, data.data() + at, std::min<size_t>(65536, data.size() - at));
    uint8_t code[AesCodeSize];
    ZipAesFinishCode(aes, code);
  });
  double rate = MegabytesPerSecond(data.size(), decryption);
  std::printf("%-22s ours %8.1f MB/s (%s)", "AES-256 decryption", rate, path);
  // The throughput bar applies only to the SHA instructions. A missed bar is just printed and does
  // not change the exit code.
  if (instructions) std::printf("   bar 1200 MB/s %s", Verdict(rate >= 1200));
  std::printf("\n");
  // One derivation is too short to time well, so 200 are timed together and divided: 0.02 s for
  // the batch is 0.1 ms each.
  constexpr int Derivations = 200;
  double derivation = BestSeconds(rounds, [&] {
    for (int i = 0; i < Derivations; i++) derive();
  }) / Derivations * 1000;
  double most = instructions ? 0.15 : 0.5;
  std::printf("%-22s ours %8.3f ms per entry (%s)   bar %.2f ms %s", "AES key derivation", derivation, path, most,
              Verdict(derivation <= most));
#ifdef STOWLY_HAVE_NETTLE
  if (instructions) {
    uint8_t material[2 * AesLargestKeySize + AesVerifierSize];
    double nettle = BestSeconds(rounds, [&] {
      for (int i = 0; i < Derivations; i++)
        pbkdf2_hmac_sha1(sizeof password - 1, password, AesKeyIterations, sizeof salt, salt, sizeof material, material);
    }) / Derivations * 1000;
    std::printf("   Nettle %.3f ms", nettle);
  }
#endif
  std::printf("\n");
  ZipAesWipe(aes);
  Sha1InstructionsEnabled = Sha1ProcessorHasInstructions();
}
}  // namespace

int main(int argc, char** argv) {
  // The first argument is in MiB, shifted to bytes.
  size_t size = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50) << 20;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  PrepareDecoder();
  struct Named {
    const char* name;
    Bytes data;
  } samples[] = {{"inflate text", TextSample(size)}, {"inflate binary", BinarySample(size)}, {"inflate mixed", Mixed(size)}};
  int sink = open("/dev/null", O_WRONLY);
  for (const Named& s : samples) {
    Bytes stream = ZlibDeflate(s.data);
    CompareInMemory(s.name, s.data, stream, rounds);
    // One descriptor serves all rounds, and nothing here rewinds it between them.
    int input = TemporaryFile(stream);
    double filePath = BestSeconds(rounds, [&] {
      if (InflateOnTheFilePath(input, static_cast<uint32_t>(stream.size()), sink) != InflateOk) std::abort();
    });
    close(input);
    std::printf("%-22s ours %8.1f MB/s\n", "  on the file path", MegabytesPerSecond(s.data.size(), filePath));
  }
  close(sink);

  const Bytes& data = samples[2].data;
  uint32_t zlibCrc = 0;
  double ours = BestSeconds(rounds, [&] {
    CrcValue = 0xFFFFFFFFu;
    // The length parameter is 16 bits wide, so a piece must stay below 65,536 bytes, which would
    // wrap to 0.
    for (size_t at = 0; at < data.size(); at += 32768) UpdateCrc(data.data() + at, static_cast<uint16_t>(std::min<size_t>(32768, data.size() - at)));
  });
  double theirs = BestSeconds(rounds, [&] {
    zlibCrc = 0;
    for (size_t at = 0; at < data.size(); at += 32768) zlibCrc = crc32(zlibCrc, data.data() + at, static_cast<uInt>(std::min<size_t>(32768, data.size() - at)));
  });
  // The running value starts at all ones and is inverted only here, whereas zlib's crc32 does both
  // itself.
  if (~CrcValue != zlibCrc) std::abort();
  Report("crc32", data.size(), ours, theirs);

  Bytes cipher = samples[0].data;
  double keystream = BestSeconds(rounds, [&] {
    InitKeys("benchmark");
    // The length is not clipped at the end, which relies on the size being a multiple of 2048;
    // whole MiB are, at 512 pieces each.
    for (size_t at = 0; at < cipher.size(); at += 2048) DecryptBytes(cipher.data() + at, 2048);
  });
  std::printf("%-22s ours %8.1f MB/s\n", "decryption keystream", MegabytesPerSecond(cipher.size(), keystream));

  if (Sha1ProcessorHasInstructions()) CompareAes(samples[0].data, rounds, true);
  else std::printf("AES: this processor has no SHA instructions\n");
  CompareAes(samples[0].data, rounds, false);
  return 0;
}
