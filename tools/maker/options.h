// The maker's command line: options in GNU style, the help text and the summary of a result.
#pragma once
#include <string>

#include "maker/self_extractor.h"

enum class Request { Make, Help, Version, Wrong };

// Fills `options`; for Wrong, `error` says what is wrong with the command line.
Request ParseOptions(int argc, char** argv, MakerOptions& options, std::string& error);
extern const char MakerHelp[];
// One line: the output, its entry count and size, and what the self-extractor will do.
std::string Summary(const MakerOptions& options, const SelfExtractor& made);
