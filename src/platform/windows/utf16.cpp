#include "platform/windows/utf16.h"

#include <cstdint>

namespace {
constexpr char32_t Replacement = 0xFFFD;

// The code point of the sequence at `at` and its length; U+FFFD and 1 for a byte that starts
// no well-formed one (overlong forms, surrogates and values past U+10FFFF included).
char32_t Decode(const std::string& text, size_t at, size_t* length) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data()) + at;
  size_t left = text.size() - at;
  *length = 1;
  if (s[0] < 0x80) return s[0];
  size_t n = s[0] >= 0xF0 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC2 ? 2 : 0;
  if (n == 0 || n > left || s[0] > 0xF4) return Replacement;
  char32_t code = s[0] & (0x7F >> n);
  for (size_t i = 1; i < n; i++) {
    if ((s[i] & 0xC0) != 0x80) return Replacement;
    code = code << 6 | (s[i] & 0x3F);
  }
  static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return Replacement;
  *length = n;
  return code;
}

void Append(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}
}  // namespace

std::wstring Utf16Of(const std::string& utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (size_t at = 0, length; at < utf8.size(); at += length) {
    char32_t code = Decode(utf8, at, &length);
    if (code < 0x10000) {
      out += static_cast<wchar_t>(code);
    } else {
      code -= 0x10000;
      out += static_cast<wchar_t>(0xD800 | code >> 10);
      out += static_cast<wchar_t>(0xDC00 | (code & 0x3FF));
    }
  }
  return out;
}

std::string Utf8Of(const std::wstring& utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t at = 0; at < utf16.size(); at++) {
    char32_t unit = static_cast<uint16_t>(utf16[at]);
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < utf16.size()) {
      char32_t low = static_cast<uint16_t>(utf16[at + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        Append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        at++;
        continue;
      }
    }
    Append(out, unit >= 0xD800 && unit <= 0xDFFF ? Replacement : unit);
  }
  return out;
}
