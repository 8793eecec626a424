// The stub a self-extractor is built on: the one for the chosen architecture, found beside the
// maker or where the installation puts it, and checked to be a program for that architecture.
#pragma once
#include <string>

#include "maker/zip_records.h"

// The architectures the maker builds for, as the stubs' names spell them, and as --arch takes
// them (with the other names they are known by).
extern const char KnownArchitectures[];
std::string ArchitectureChoices();
// The architecture's name as the stubs' names spell it ("arm64" is "aarch64"); "" for a word
// that names none.
std::string ArchitectureNamed(const std::string& word);

struct Stub {
  Bytes image;
  std::string arch, path;
};
// The stub at `path` (empty: stowly-sfx-ARCH where the maker looks), for `arch` (empty: the
// one `path` is for, else this machine's). Refuses a file that is no program for it.
Stub ReadStub(const std::string& path, const std::string& arch);
