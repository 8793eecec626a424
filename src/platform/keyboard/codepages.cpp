/*
 * Translates text between two single-byte code pages and UTF-8. Conversions from code page to code
 * page run through Convert, with byte tables that Crossing derives from the two Unicode tables;
 * those to the host run through ToHost, which looks the Unicode number up and lets AppendUtf8
 * encode it. Both paths ask Utf8SequenceLength first at each byte from 0x80 up, and so does
 * AnsiCharacters, so all agree on what is already UTF-8. The tables do not change once built, and
 * no call has to precede another.
 */
#include <cstring>

#include "platform/keyboard.h"

namespace {
// Unicode of the bytes 0x80..0xFF. The five bytes that code page 1252 leaves undefined stand
// for the C1 controls of the same number, as Windows maps them.
constexpr uint16_t Cp850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};
// The index is the byte less 0x80: byte 0x80 is entry 0, the euro sign. From 0xA0 on each byte
// equals its Unicode number.
constexpr uint16_t Cp1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF};

// Byte-to-byte tables between the code pages; a character the other lacks becomes '?'.
struct Crossing {
  // Indexed by the byte less 0x80; ASCII is the same in both pages and never looked up here.
  unsigned char oemToAnsi[128], ansiToOem[128];
  Crossing() {
    for (int i = 0; i < 128; i++) {
      oemToAnsi[i] = ansiToOem[i] = '?';
      // One pass fills both directions. The letter é is entry 2 of Cp850 and entry 0x69 of Cp1252,
      // so oemToAnsi[2] becomes 0xE9 and ansiToOem[0x69] becomes 0x82. The euro sign has no match
      // in Cp850 and keeps its '?'.
      for (int j = 0; j < 128; j++) {
        if (Cp850[i] == Cp1252[j]) oemToAnsi[i] = static_cast<unsigned char>(0x80 + j);
        if (Cp1252[i] == Cp850[j]) ansiToOem[i] = static_cast<unsigned char>(0x80 + j);
      }
    }
  }
};
// Built on first use; the language makes that initialisation happen once even when threads arrive
// together.
const Crossing& Tables() {
  static const Crossing tables;
  return tables;
}

// Output is exactly as long as the input, each position written from the same position, so `from`
// and `to` may be the same buffer. No terminator is added beyond `length`.
void Convert(const char* from, char* to, size_t length, const unsigned char* table) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(from);
  unsigned char* out = reinterpret_cast<unsigned char*>(to);
  for (size_t i = 0; i < length;) {
    // UTF-8 wins where both readings are possible: the bytes 0xC2 0xA9 are copied as one
    // character, though each is also a character of the code page.
    size_t sequence = in[i] >= 0x80 ? Utf8SequenceLength(in + i, length - i) : 0;
    if (sequence) {
      std::memmove(out + i, in + i, sequence);
      i += sequence;
      continue;
    }
    out[i] = in[i] < 0x80 ? in[i] : table[in[i] - 0x80];
    i++;
  }
}

// For é, 0xE9, the top bits give 0xC0 | 3 = 0xC3 and the low six 0x80 | 0x29 = 0xA9. Surrogates
// and numbers above 0x10FFFF are not checked here; callers have to keep them out.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code >= 0x10000) {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The result may be longer than the text: the single byte 0x80 of code page 1252 becomes three
// bytes.
std::string ToHost(const std::string& text, const uint16_t* codePage) {
  std::string out;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    size_t sequence = in[i] >= 0x80 ? Utf8SequenceLength(in + i, text.size() - i) : 0;
    if (sequence) {
      out.append(text, i, sequence);
      i += sequence;
      continue;
    }
    AppendUtf8(out, in[i] < 0x80 ? in[i] : codePage[in[i] - 0x80]);
    i++;
  }
  return out;
}
}  // namespace

// At least one byte must be readable, as the lead is fetched before `available` is looked at.
// ASCII gives 0, and so do the leads 0xC0 and 0xC1, which could only begin overlong forms.
size_t Utf8SequenceLength(const unsigned char* s, size_t available) {
  unsigned char lead = s[0];
  size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || length > available) return 0;
  for (size_t i = 1; i < length; i++)
    if ((s[i] & 0xC0) != 0x80) return 0;
  // No overlong forms, no surrogates, nothing above U+10FFFF.
  if (lead == 0xE0 && s[1] < 0xA0) return 0;
  // Only the second byte needs a narrower range: 0xED 0xA0 would begin the surrogates at U+D800,
  // 0xF0 0x8F would stay below U+10000, and 0xF4 0x90 would begin U+110000.
  if (lead == 0xED && s[1] > 0x9F) return 0;
  if (lead == 0xF0 && s[1] < 0x90) return 0;
  if (lead == 0xF4 && s[1] > 0x8F) return 0;
  return length;
}

// The added 1 carries the terminator across, so the target needs room for it.
void OemToAnsi(const char* oem, char* ansi) { Convert(oem, ansi, std::strlen(oem) + 1, Tables().oemToAnsi); }
// Here the length alone decides: a zero byte is copied like any other and does not end the text.
void OemToAnsiBuff(const char* oem, char* ansi, UINT length) { Convert(oem, ansi, length, Tables().oemToAnsi); }
void AnsiToOem(const char* ansi, char* oem) { Convert(ansi, oem, std::strlen(ansi) + 1, Tables().ansiToOem); }

std::vector<std::string> AnsiCharacters(const std::string& ansi) {
  std::vector<std::string> characters;
  const unsigned char* text = reinterpret_cast<const unsigned char*>(ansi.data());
  for (size_t i = 0; i < ansi.size();) {
    size_t length = text[i] >= 0x80 ? Utf8SequenceLength(text + i, ansi.size() - i) : 0;
    // A byte outside any sequence goes through the code page alone, so each entry is UTF-8
    // whichever way it was written.
    characters.push_back(length ? ansi.substr(i, length) : AnsiToHost(ansi.substr(i, 1)));
    i += length ? length : 1;
  }
  return characters;
}

std::string OemToHost(const std::string& oem) { return ToHost(oem, Cp850); }
std::string AnsiToHost(const std::string& ansi) { return ToHost(ansi, Cp1252); }
std::string HostToOem(const std::string& host) { return host; }
std::string HostToAnsi(const std::string& host) { return host; }

// The table is searched before UTF-8 is tried, so 0x20AC gives the one byte 0x80. A surrogate or a
// number above 0x10FFFF gives an empty string.
std::string UnicodeToAnsi(uint32_t code) {
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  for (int i = 0; i < 128; i++)
    if (Cp1252[i] == code) return std::string(1, static_cast<char>(0x80 + i));
  std::string utf8;
  if (code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) AppendUtf8(utf8, code);
  return utf8;
}

char AnsiUpper(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // 0xF7 is the division sign, and 0x20 below it lies the multiplication sign, not a capital.
  // 0xDF, ß, is outside the range and stays.
  if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) return static_cast<char>(u - 0x20);
  if (u == 0x9A || u == 0x9C || u == 0x9E) return static_cast<char>(u - 0x10);  // š œ ž
  // The usual step of 0x20 would turn ÿ into 0xDF, which is ß.
  if (u == 0xFF) return static_cast<char>(0x9F);                               // ÿ
  return c;
}
