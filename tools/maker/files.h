// The maker's own files: its inputs read whole, its output written and made executable.
#pragma once
#include <string>

#include "maker/zip_records.h"

Bytes ReadInputFile(const std::string& path);
void WriteExecutable(const std::string& path, const Bytes& contents);
