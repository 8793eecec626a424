// A self-extractor: the stub with its parameter block patched, the header block, the archive,
// written to the output as the archive is made.
#pragma once
#include <string>
#include <vector>

#include "maker/stub.h"

struct MakerOptions {
  std::string stub, arch, output, input;
  std::string folder, run, message, caption;
  bool hasCaption = false;
  uint16_t flags = 0;
  bool selfCheck = true, endCheck = true, header = true, followLinks = false;
};

struct SelfExtractor {
  uint64_t size;
  size_t entries;
  uint16_t flags;  // as the stub will apply them
  // Links that the stub will refuse, since they lead outside the destination: NAME -> TARGET.
  std::vector<std::string> outsideLinks;
};

// From options.input, a ZIP archive or a folder, into options.output.
SelfExtractor MakeSelfExtractor(const Stub& stub, const MakerOptions& options);
// A folder that the stub replaces by the one from TEMP: both --auto and --overwrite empty it.
bool FolderIgnored(const MakerOptions& options);
