// Windows: the names of temporary files, and those made and not yet renamed or deleted, which
// go should Ctrl+C, Ctrl+Break or the closing of its console end the program. (An unnamed file
// needs none of this: it is marked for deletion until it takes its name.)
#pragma once
#include <string>

// "~" and seven random letters or digits ".tmp", the 8.3 form of the classic service; "" when
// the system gives no random bytes.
std::string TemporaryName();
void RememberPendingTemporary(const std::wstring& fullPath);
// Called once the file was renamed or deleted; other paths change nothing.
void ForgetPendingTemporary(const std::wstring& fullPath);
