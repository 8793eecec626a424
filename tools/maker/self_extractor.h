// A self-extractor: the stub with its parameter block patched, the header block, the archive.
#pragma once
#include <string>

#include "maker/zip_archive.h"

struct MakerOptions {
  std::string stub, output, archive;
  std::string folder, run, message, caption;
  bool hasCaption = false;
  uint16_t flags = 0;
  bool selfCheck = true, endCheck = true, header = true;
};

Bytes BuildSelfExtractor(const Bytes& stub, const Bytes& zip, const MakerOptions& options);
