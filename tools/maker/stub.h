// The stub a self-extractor is built on: the one for the chosen architecture, found beside the
// maker or where the installation puts it, and checked to be a program for that architecture.
#pragma once
#include <string>

#include "maker/zip_records.h"

// The architectures the maker builds for, as --arch and the stubs' names spell them.
extern const char KnownArchitectures[];
bool IsKnownArchitecture(const std::string& arch);

struct Stub {
  Bytes image;
  std::string arch, path;
};
// The stub at `path` (empty: stowly-sfx-ARCH where the maker looks), for `arch` (empty: the
// one `path` is for, else this machine's). Refuses a file that is no program for it.
Stub ReadStub(const std::string& path, const std::string& arch);
