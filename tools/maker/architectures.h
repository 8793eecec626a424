// The architectures the maker builds for: the name that --arch and the stubs' file names
// spell, another name people know it by, and the ELF machine field of its programs. Read by
// the maker and by the writer of its completion.
#pragma once
#include <cstdint>

struct Architecture {
  const char* name;
  const char* alias;  // or none
  uint16_t elfMachine;
};
constexpr Architecture Architectures[] = {{"x86_64", nullptr, 62}, {"aarch64", "arm64", 183}};
