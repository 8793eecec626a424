/*
 * Walks through UTF-8 text and builds a string of ASCII only. Bytes below 0x80 are copied; a
 * longer sequence is measured, decoded to its code point and looked up in one of two tables.
 * Whatever is malformed or in neither table becomes a question mark, so the conversion cannot
 * fail, but the result may differ in length from the input.
 */
#include "platform/display/ascii_spelling.h"

#include <cstdint>

#include "platform/keyboard.h"

namespace {
// U+00A0 to U+00FF, one spelling each.
const char* const Latin1[96] = {
    " ",  "!",  "c",  "GBP", "?",  "JPY", "|",  "S",  "\"", "(C)", "a",  "<<", "!",  "-",  "(R)", "-",
    "o",  "+/-", "2", "3",   "'",  "u",   "P",  ".",  ",",  "1",   "o",  ">>", "1/4", "1/2", "3/4", "?",
    "A",  "A",  "A",  "A",   "Ae", "Aa",  "AE", "C",  "E",  "E",   "E",  "E",  "I",  "I",  "I",   "I",
    "D",  "N",  "O",  "O",   "O",  "O",   "Oe", "x",  "O",  "U",   "U",  "U",  "Ue", "Y",  "Th",  "ss",
    "a",  "a",  "a",  "a",   "ae", "aa",  "ae", "c",  "e",  "e",   "e",  "e",  "i",  "i",  "i",   "i",
    "d",  "n",  "o",  "o",   "o",  "o",   "oe", ":",  "o",  "u",   "u",  "u",  "ue", "y",  "th",  "y",
};

// The other characters of code page 1252, and a few that texts of names bring.
struct Spelling {
  uint32_t character;
  const char* ascii;
};
const Spelling Others[] = {
    {0x20AC, "EUR"}, {0x201A, ","},  {0x0192, "f"},  {0x201E, ",,"}, {0x2026, "..."}, {0x2020, "+"},  {0x2021, "++"},
    {0x02C6, "^"},   {0x2030, "o/oo"}, {0x0160, "S"}, {0x2039, "<"},  {0x0152, "OE"},  {0x017D, "Z"},  {0x2018, "'"},
    {0x2019, "'"},   {0x201C, "\""}, {0x201D, "\""}, {0x2022, "*"},  {0x2013, "-"},   {0x2014, "-"},  {0x02DC, "~"},
    {0x2122, "TM"},  {0x0161, "s"},  {0x203A, ">"},  {0x0153, "oe"}, {0x017E, "z"},   {0x0178, "Y"},
};

// Expects a sequence already measured, of 2 to 4 bytes; other lengths would be read as 4. The
// bytes E2 82 AC give 0x2000 + 0x80 + 0x2C = 0x20AC, the euro sign.
uint32_t Decode(const unsigned char* s, size_t length) {
  if (length == 2) return (s[0] & 0x1Fu) << 6 | (s[1] & 0x3Fu);
  if (length == 3) return (s[0] & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
  return (s[0] & 0x07u) << 18 | (s[1] & 0x3Fu) << 12 | (s[2] & 0x3Fu) << 6 | (s[3] & 0x3Fu);
}

const char* SpellingOf(uint32_t c) {
  // The range check keeps the index within the 96 entries: 0xFC (ü) gives index 92, "ue".
  if (c >= 0xA0 && c <= 0xFF) return Latin1[c - 0xA0];
  for (const Spelling& s : Others)
    if (s.character == c) return s.ascii;
  return "?";
}
}  // namespace

std::string AsciiSpelling(const std::string& utf8) {
  std::string out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.data());
  for (size_t i = 0; i < utf8.size();) {
    if (s[i] < 0x80) {
      out += static_cast<char>(s[i++]);
      continue;
    }
    // Length 0 marks an invalid sequence: it yields one "?" and skips a single byte, so the loop
    // still advances and picks up at the next byte.
    size_t length = Utf8SequenceLength(s + i, utf8.size() - i);
    out += length ? SpellingOf(Decode(s + i, length)) : "?";
    i += length ? length : 1;
  }
  return out;
}
