// The transcript that every display can write, and the forms of a text that are safe to put
// out: a control character (C0, DEL, C1, U+2028, U+2029) or a byte that is not UTF-8 must
// neither split a transcript line nor reach a terminal as part of an escape sequence.
#pragma once
#include <cstdio>
#include <string>

// UTF-8 text with every control character written as an escape: \n, \r, \t, \x1b, \u2028.
std::string EscapeControls(const std::string& utf8);
// UTF-8 text with every control character and stray byte replaced by U+FFFD, one for one,
// for drawing.
std::string ReplaceControls(const std::string& utf8);

class Transcript {
 public:
  // No transcript for an empty path. "-", /dev/stdout and /dev/stderr are the program's own
  // streams, written without opening them again.
  explicit Transcript(const std::string& path);
  ~Transcript();
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;
  // One event: one line, its controls escaped.
  void Line(const std::string& utf8);
  bool Open() const { return file_ != nullptr; }

 private:
  std::FILE* file_;
  bool owned_;
};
