// The architectures the maker builds for: the name that --arch and the stubs' file names
// spell, another name people know it by, and the machine field of its programs (an ELF file
// for Linux, a PE file for Windows). Read by the maker and by the writer of its completion.
#pragma once
#include <cstdint>

enum class ProgramFormat { Elf, Pe };
struct Architecture {
  const char* name;
  const char* alias;  // or none
  ProgramFormat format;
  uint16_t machine;
};
constexpr Architecture Architectures[] = {{"x86_64", nullptr, ProgramFormat::Elf, 62},
                                          {"aarch64", "arm64", ProgramFormat::Elf, 183},
                                          {"windows-x86_64", nullptr, ProgramFormat::Pe, 0x8664}};
