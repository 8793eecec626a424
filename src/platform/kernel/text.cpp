/*
 * Reads a file byte by byte into lines, cuts a text into fields or words, and copies a text into a
 * fixed C buffer. The functions share no state. ReadLines appends to the caller's vector, so one
 * used twice keeps its earlier lines.
 */
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
  std::FILE* file = OpenHostFile(path, "r");
  if (!file) return false;
  std::string line;
  bool open = false;
  for (int c; (c = std::getc(file)) != EOF;) {
    if (c == '\n') {
      lines->push_back(line);
      line.clear();
      open = false;
    } else {
      line += static_cast<char>(c);
      open = true;
    }
  }
  // A last line without a line feed still counts, while a final line feed adds no empty line.
  if (open) lines->push_back(line);
  std::fclose(file);
  return true;
}

std::vector<std::string> SplitFields(const std::string& text, char separator) {
  std::vector<std::string> fields;
  for (size_t start = 0; start < text.size();) {
    size_t stop = text.find(separator, start);
    if (stop == std::string::npos) stop = text.size();
    fields.push_back(text.substr(start, stop - start));
    // Stepping past the separator gives "a::b" the fields "a", "" and "b", but "a:" just "a".
    start = stop + 1;
  }
  return fields;
}

std::vector<std::string> Words(const std::string& text, size_t from, size_t count, size_t* end) {
  std::vector<std::string> words;
  size_t i = from;
  // isspace is undefined for the negative values that bytes above 127 take where char is signed.
  auto blank = [&](size_t at) { return std::isspace(static_cast<unsigned char>(text[at])) != 0; };
  while (words.size() < count) {
    while (i < text.size() && blank(i)) i++;
    if (i == text.size()) break;
    size_t start = i;
    while (i < text.size() && !blank(i)) i++;
    words.push_back(text.substr(start, i - start));
  }
  if (end) *end = i;
  return words;
}

std::string CopyToBuffer(const std::string& text, char* buffer, int size) {
  if (size <= 0) return text;
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return text.substr(0, n);
}
