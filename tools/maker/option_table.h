// The maker's options in one table, which drives the parsing, --help, the manual page
// stowly-mksfx(1) and the shell's completion.
#pragma once
#include <cstddef>
#include <string>

#include "maker/self_extractor.h"

enum class Request { Make, Help, Version, Wrong };

struct MakerOptionSpec {
  const char* shortName;  // "-o", or none; "-0..-9" stands for "-0" to "-9", each with its digit as the value
  const char* name;       // "--output"
  const char* argument;   // "FILE" (a file here), "DIR", "ARCH", "COMMAND", "TEXT"; none for a flag
  const char* help;       // its line of --help ("\n" continues it on another)
  const char* details;    // what the manual page says besides, or none
  void (*apply)(MakerOptions& options, const std::string& value);  // none: a request of its own
  Request request;
  const char* values = nullptr;  // the words the argument is one of, for the completion, or none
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
// The short names an option row stands for, one after the other ("-0 -1 ... -9" for "-0..-9").
std::string ShortNames(const MakerOptionSpec& spec);
// Whether `given` is one of the row's short names; `value` is the digit of a range's.
bool IsShortName(const MakerOptionSpec& spec, const std::string& given, std::string& value);
std::string MakerHelp();
