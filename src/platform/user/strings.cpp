/*
 * Formats text in the manner of the Windows wsprintf into a buffer of known size, and compares
 * strings without regard to case. wsprintfBounded only gathers its arguments for wvsprintfBounded,
 * which walks the format once and sends each result through Output. Overlong results are cut, and
 * the buffer is terminated if it has any room at all.
 */
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/user.h"

namespace {
struct Output {
  char* buffer;
  size_t size;
  size_t length = 0;
  // Counts characters that no longer fit too, and keeps the last byte free: with size 4, indexes 0
  // to 2 are written.
  void Put(char c) {
    if (length + 1 < size) buffer[length] = c;
    length++;
  }
  void Put(const std::string& s) {
    for (char c : s) Put(c);
  }
};

// Padding on the right is always blanks, so left wins over zero. Zeros go in behind a minus sign:
// "-5" at width 4 becomes "-005".
std::string Padded(std::string digits, int width, bool left, bool zero) {
  while (static_cast<int>(digits.size()) < width) {
    if (left) digits += ' ';
    else if (zero && !digits.empty() && digits[0] == '-') digits.insert(1, "0");
    else digits.insert(0, zero ? "0" : " ");
  }
  return digits;
}
}  // namespace

int wvsprintfBounded(char* buffer, size_t size, LPCSTR format, va_list arguments) {
  Output out{buffer, size};
  for (const char* p = format; *p; p++) {
    if (*p != '%') {
      out.Put(*p);
      continue;
    }
    p++;
    bool left = false, zero = false, wide = false;
    for (; *p == '-' || *p == '0'; p++) (*p == '-' ? left : zero) = true;
    int width = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); p++) width = width * 10 + (*p - '0');
    if (*p == 'l') {
      wide = true;
      p++;
    }
    char number[32];
    switch (*p) {
      case 's': {
        const char* text = va_arg(arguments, const char*);
        out.Put(Padded(text ? text : "(null)", width, left, false));
        break;
      }
      case 'c': out.Put(static_cast<char>(va_arg(arguments, int))); break;
      case 'd':
      case 'i': {
        // Without l the argument counts as 16 bits, so 40000 prints as -25536.
        long value = wide ? static_cast<int32_t>(va_arg(arguments, long)) : static_cast<int16_t>(va_arg(arguments, int));
        std::snprintf(number, sizeof number, "%ld", value);
        out.Put(Padded(number, width, left, zero));
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        unsigned long value = wide ? va_arg(arguments, unsigned long) : static_cast<uint16_t>(va_arg(arguments, unsigned));
        if (wide) value &= 0xFFFFFFFFul;
        std::snprintf(number, sizeof number, *p == 'u' ? "%lu" : *p == 'x' ? "%lx" : "%lX", value);
        out.Put(Padded(number, width, left, zero));
        break;
      }
      case '%': out.Put('%'); break;
      // The format ended after the percent sign; stepping back lets the loop's p++ land on the NUL
      // and stop.
      case 0: p--; break;
      default: out.Put(*p);
    }
  }
  if (size > 0) buffer[out.length < size ? out.length : size - 1] = 0;
  return static_cast<int>(out.length < size ? out.length : (size ? size - 1 : 0));
}

int wsprintfBounded(char* buffer, size_t size, LPCSTR format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int written = wvsprintfBounded(buffer, size, format, arguments);
  va_end(arguments);
  return written;
}

int lstrcmpi(LPCSTR a, LPCSTR b) {
  for (;; a++, b++) {
    int ca = tolower(static_cast<unsigned char>(*a)), cb = tolower(static_cast<unsigned char>(*b));
    if (ca != cb || !ca) return ca - cb;
  }
}
