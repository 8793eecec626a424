// UTF-8, the text of the platform's host side, and UTF-16, the text of the W calls: the one
// crossing between the two. Plain C++, so that both sides of the Windows platform may use it.
#pragma once
#include <string>

// Well-formed UTF-8 as UTF-16; a byte that starts no well-formed sequence becomes U+FFFD.
std::wstring Utf16Of(const std::string& utf8);
// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8Of(const std::wstring& utf16);
