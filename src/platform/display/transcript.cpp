/*
 * Makes text fit for a transcript line or a terminal: it walks the text one UTF-8 sequence at a
 * time and hands control characters and malformed bytes to a replacement the caller supplies,
 * while the rest passes unchanged. Transcript writes its lines through the escaping form and
 * flushes after each.
 */
#include "platform/display/transcript.h"

#include "platform/keyboard.h"
#include "platform/text.h"

namespace {
// The code point of a well-formed sequence, or -1 for a byte that does not start one.
long CodePoint(const std::string& text, size_t at, size_t* length) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data()) + at;
  if (s[0] < 0x80) {
    *length = 1;
    return s[0];
  }
  *length = Utf8SequenceLength(s, text.size() - at);
  // Length 1 lets the loop in Rewrite step past the bad byte and try again at the next.
  if (*length == 0) {
    *length = 1;
    return -1;
  }
  // The mask keeps the lead byte's payload: for C2 85, 0x7F >> 2 is 0x1F, which leaves 2, and 2 <<
  // 6 | 5 is 0x85, a C1 control.
  long code = s[0] & (0x7F >> *length);
  for (size_t i = 1; i < *length; i++) code = code << 6 | (s[i] & 0x3F);
  return code;
}

bool IsControl(long code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029; }

std::string Escape(unsigned char byte, long code) {
  char escaped[24];
  switch (code) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
  }
  if (code < 0) std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
  else if (code <= 0x7F) std::snprintf(escaped, sizeof escaped, "\\x%02lx", code);
  else std::snprintf(escaped, sizeof escaped, "\\u%04lx", code);
  return escaped;
}

template <typename Unsafe>
std::string Rewrite(const std::string& text, Unsafe unsafe) {
  std::string out;
  for (size_t i = 0, length; i < text.size(); i += length) {
    long code = CodePoint(text, i, &length);
    if (code < 0 || IsControl(code)) out += unsafe(i, code);
    else out.append(text, i, length);
  }
  return out;
}
}  // namespace

std::string EscapeControls(const std::string& utf8) {
  return Rewrite(utf8, [&](size_t at, long code) { return Escape(static_cast<unsigned char>(utf8[at]), code); });
}

std::string ReplaceControls(const std::string& utf8) {
  return Rewrite(utf8, [](size_t, long) { return std::string("\xEF\xBF\xBD"); });
}

Transcript::Transcript(const std::string& path) : file_(nullptr), owned_(false) {
  if (path == "-" || path == "/dev/stdout") file_ = stdout;
  else if (path == "/dev/stderr") file_ = stderr;
  else if (!path.empty()) {
    std::FILE* opened = OpenHostFile(path, "w");
    // A path that cannot be opened leaves file_ null, and Line then does nothing.
    owned_ = opened != nullptr;
    if (opened) file_ = opened;
  }
}

Transcript::~Transcript() {
  if (owned_) std::fclose(file_);
}

void Transcript::Line(const std::string& utf8) {
  if (!file_) return;
  std::fprintf(file_, "%s\n", EscapeControls(utf8).c_str());
  std::fflush(file_);
}
