// The Win32 side of the file associations.
#pragma once
#include <string>

namespace sys {
// The command the shell runs to open a file with this extension (".zip"): the user's choice
// first, else the class's; "" where there is none.
std::wstring OpenCommandOf(const std::wstring& extension);
}  // namespace sys
