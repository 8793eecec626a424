// The maker's options in one table, which drives the parsing, --help, the manual page
// stowly-mksfx(1) and the shell's completion.
#pragma once
#include <cstddef>
#include <string>

#include "maker/self_extractor.h"

enum class Request { Make, Help, Version, Wrong };

struct MakerOptionSpec {
  const char* shortName;  // "-o", or none
  const char* name;       // "--output"
  const char* argument;   // "FILE" (a file here), "DIR", "ARCH", "COMMAND", "TEXT"; none for a flag
  const char* help;       // its line of --help ("\n" continues it on another)
  const char* details;    // what the manual page says besides, or none
  void (*apply)(MakerOptions& options, const std::string& value);  // none: a request of its own
  Request request;
};
extern const MakerOptionSpec MakerOptionTable[];
extern const size_t MakerOptionCount;

// The text around the options: the call's form, what the maker does, the exit codes.
struct MakerUsageText {
  const char* synopsis;
  const char* purpose;
  const char* exitCodes;
};
extern const MakerUsageText MakerUsage;

// "-o, --output FILE", as --help and the manual page show an option.
std::string OptionHeading(const MakerOptionSpec& spec);
std::string MakerHelp();
