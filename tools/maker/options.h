// The maker's command line, read by its table of options (maker/option_table.h), and the
// summary of a result.
#pragma once
#include <string>

#include "maker/option_table.h"
#include "maker/self_extractor.h"

// Fills `options`; for Wrong, `error` says what is wrong with the command line.
Request ParseOptions(int argc, char** argv, MakerOptions& options, std::string& error);
// One line: the output, its entry count and size, and what the self-extractor will do.
std::string Summary(const MakerOptions& options, const SelfExtractor& made);
