// The Win32 side of the file associations and of the user's languages.
#pragma once
#include <string>
#include <vector>

namespace sys {
// The command the shell runs to open a file with this extension (".zip"): the user's choice
// first, else the class's; "" where there is none.
std::wstring OpenCommandOf(const std::wstring& extension);
// The user's display languages, the one wanted most first, as the system names them ("de-DE").
std::vector<std::wstring> UserDisplayLanguages();
}  // namespace sys
