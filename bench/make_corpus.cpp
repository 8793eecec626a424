// Writes a seeded corpus for the extraction benchmark: one large file of mixed data and 2,000
// small files of text, binary and incompressible data in 20 folders, about 200 MiB at scale 1;
// or one file of mixed data of MIB MiB; or COUNT tiny files of text (0 to 200 bytes) in folders
// of 1,000.
//   make_corpus FOLDER [SCALE]
//   make_corpus --entry FILE MIB
//   make_corpus --tiny FOLDER COUNT
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "support/deflate_streams.h"

namespace {
void Write(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// Text, binary and incompressible data in turns of 256 KiB, like an installer's payload, its
// first `size` bytes handed to `take` a turn at a time.
template <class Take>
void Mixed(size_t size, uint32_t seed, Take take) {
  for (uint32_t part = 0; size > 0; part++) {
    Bytes piece = part % 3 == 0 ? TextSample(262144, seed + part) : part % 3 == 1 ? BinarySample(262144, seed + part)
                                                                                   : RandomSample(131072, seed + part);
    if (piece.size() > size) piece.resize(size);
    size -= piece.size();
    take(piece);
  }
}

Bytes Mixed(size_t size, uint32_t seed) {
  Bytes out;
  Mixed(size, seed, [&](const Bytes& piece) { out.insert(out.end(), piece.begin(), piece.end()); });
  return out;
}

void WriteMixed(const std::string& path, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool written = f != nullptr;
  Mixed(size, 1, [&](const Bytes& piece) { written = written && std::fwrite(piece.data(), 1, piece.size(), f) == piece.size(); });
  if (!written || std::fclose(f) != 0) {
    std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}
}  // namespace

void WriteTiny(const std::string& root, int count) {
  mkdir(root.c_str(), 0755);
  std::mt19937 rng(31);
  for (int i = 0; i < count; i++) {
    std::string dir = root + "/d" + std::to_string(i / 1000);
    if (i % 1000 == 0) mkdir(dir.c_str(), 0755);
    Write(dir + "/f" + std::to_string(i % 1000) + ".txt", TextSample(rng() % 201, 5000 + i));
  }
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--entry") {
    WriteMixed(argv[2], static_cast<size_t>(std::atol(argv[3])) << 20);
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--tiny") {
    WriteTiny(argv[2], std::atoi(argv[3]));
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_corpus FOLDER [SCALE] | --entry FILE MIB | --tiny FOLDER COUNT\n");
    return 2;
  }
  std::string root = argv[1];
  double scale = argc > 2 ? std::atof(argv[2]) : 1.0;
  mkdir(root.c_str(), 0755);
  Write(root + "/large.bin", Mixed(static_cast<size_t>(64.0 * scale * (1 << 20)), 1));
  std::mt19937 rng(7);
  for (int folder = 0; folder < 20; folder++) {
    std::string dir = root + "/d" + std::to_string(folder);
    mkdir(dir.c_str(), 0755);
    for (int i = 0; i < 100; i++) {
      uint32_t seed = 1000 + folder * 100 + i;
      // Sizes from a few bytes to 136 KiB, 68 KiB on average.
      size_t size = static_cast<size_t>((rng() % 139264) * scale) + rng() % 64;
      int kind = rng() % 10;
      Bytes data = kind < 5 ? TextSample(size, seed) : kind < 8 ? BinarySample(size, seed) : RandomSample(size, seed);
      Write(dir + "/f" + std::to_string(i) + (kind < 5 ? ".txt" : ".bin"), data);
    }
  }
  return 0;
}
