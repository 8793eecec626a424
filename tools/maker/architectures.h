// The machines the maker builds for, as --arch and the stubs' names spell them: a program for
// Linux is an ELF file, one for Windows a PE file, and each names its machine.
#pragma once
#include <cstdint>

enum class ProgramFormat { Elf, Pe };
struct Architecture {
  const char* name;
  ProgramFormat format;
  uint16_t machine;
};
constexpr Architecture Architectures[] = {{"x86_64", ProgramFormat::Elf, 62}, {"aarch64", ProgramFormat::Elf, 183},
                                          {"windows-x86_64", ProgramFormat::Pe, 0x8664}};
