// Lines of a file and fields of a text for the platform's readers, over stdio: the stub carries
// no stream or locale machinery.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

// The file's lines without their line feeds; false when it cannot be opened.
bool ReadLines(const std::string& path, std::vector<std::string>* lines);
// The fields between separators; an empty text or a final separator adds no empty field.
std::vector<std::string> SplitFields(const std::string& text, char separator);
// The blank-separated words from `from` on; `*end`, when given, is where the last one ended.
std::vector<std::string> Words(const std::string& text, size_t from = 0, size_t count = std::string::npos,
                               size_t* end = nullptr);
// `text` into `buffer` of `size` bytes, cut to fit and ended by a NUL; what it holds.
std::string CopyToBuffer(const std::string& text, char* buffer, int size);
// A file by its host name (UTF-8): on Windows in binary mode, whatever `mode` says.
std::FILE* OpenHostFile(const std::string& path, const char* mode);
// The words of a command line as the host's programs read it. On Linux as a POSIX shell splits
// it, with no other shell feature: blanks (space, tab, line feed) separate words; a backslash
// keeps the next character as it is; everything between single quotes is kept; between double
// quotes a backslash keeps only $, `, ", \ and a line feed (which it removes). On Windows as
// the C runtime splits its command line: the program's name ends at the first blank or between
// double quotes, and in the other words 2n backslashes before a double quote stand for n and
// the quote opens or closes a part, 2n + 1 for n and the quote itself. False for an open
// quotation.
bool SplitCommandLine(const std::string& commandLine, std::vector<std::string>* words);
// The text as one word of such a command line: as it is where nothing in it is special, else
// in double quotation marks.
std::string QuotedWord(const std::string& text);
// The first file of PATH's folders with this name that access() allows in `mode` (on Windows:
// that is a file); "" when none. Relative folders (an empty one is the current folder) count
// only when asked for.
std::string FindOnPath(const std::string& program, int mode, bool relativeFoldersToo = true);
