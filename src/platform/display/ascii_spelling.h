// Text for a terminal whose character set is not UTF-8: each character in its usual ASCII
// spelling (ß as ss, Ü as Ue, € as EUR), never the bytes of another encoding.
#pragma once
#include <string>

std::string AsciiSpelling(const std::string& utf8);
