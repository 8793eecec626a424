// Writes a seeded corpus for the extraction benchmark: one large file of mixed data and 2,000
// small files of text, binary and incompressible data in 20 folders, about 200 MiB at scale 1.
//   make_corpus FOLDER [SCALE]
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

// Text, binary and incompressible data in turns of 256 KiB, like an installer's payload.
Bytes Mixed(size_t size, uint32_t seed) {
  Bytes out;
  for (uint32_t part = 0; out.size() < size; part++) {
    Bytes piece = part % 3 == 0 ? TextSample(262144, seed + part) : part % 3 == 1 ? BinarySample(262144, seed + part)
                                                                                   : RandomSample(131072, seed + part);
    out.insert(out.end(), piece.begin(), piece.end());
  }
  out.resize(size);
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_corpus FOLDER [SCALE]\n");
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
