// Lines of a file and fields of a text for the platform's readers, over stdio: the stub carries
// no stream or locale machinery.
#pragma once
#include <string>
#include <vector>

// The file's lines without their line feeds; false when it cannot be opened.
bool ReadLines(const std::string& path, std::vector<std::string>* lines);
// The fields between separators; an empty text or a final separator adds no empty field.
std::vector<std::string> SplitFields(const std::string& text, char separator);
// The blank-separated words from `from` on; `*end`, when given, is where the last one ended.
std::vector<std::string> Words(const std::string& text, size_t from = 0, size_t count = std::string::npos,
                               size_t* end = nullptr);
// The words of a command line: blank-separated, and a part in quotation marks (which are
// dropped) belongs to one word, blanks and all.
std::vector<std::string> CommandWords(const std::string& commandLine);
// The first file of PATH's folders with this name that access() allows in `mode`; "" when none.
std::string FindOnPath(const std::string& program, int mode);
