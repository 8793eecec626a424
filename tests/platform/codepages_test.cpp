// Code pages against glibc's iconv, and the UTF-8 pass-through.
#include <gtest/gtest.h>
#include <iconv.h>

#include "platform/display/ascii_spelling.h"
#include "platform/keyboard.h"
#include "platform/user.h"

namespace {
// One byte through iconv; empty when the target has no such character.
std::string Iconv(const char* from, const char* to, unsigned char byte) {
  // iconv_open takes the target first and the source second, the reverse of this function's
  // parameters. A fresh descriptor for each call keeps conversion state from carrying over to the
  // next byte.
  iconv_t cd = iconv_open(to, from);
  char in[1] = {static_cast<char>(byte)}, out[8];
  char *pin = in, *pout = out;
  size_t inLeft = 1, outLeft = sizeof out;
  size_t rc = iconv(cd, &pin, &inLeft, &pout, &outLeft);
  iconv_close(cd);
  // iconv moves pout past what it wrote, so the difference is the length; out has no terminator.
  // An empty result covers both a byte undefined in the source and a character the target lacks.
  return rc == static_cast<size_t>(-1) ? "" : std::string(out, pout - out);
}

TEST(CodePages, EveryHighByteAgreesWithIconv) {
  for (int b = 0x80; b < 0x100; b++) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(OemToHost(one), Iconv("CP850", "UTF-8", b)) << std::hex << b;
    // CP1252 leaves some bytes undefined, such as 0x81; iconv gives no reference for these, so
    // they are not compared.
    std::string ansi = Iconv("CP1252", "UTF-8", b);
    if (!ansi.empty()) {
      EXPECT_EQ(AnsiToHost(one), ansi) << std::hex << b;
    }
    char converted[2];
    OemToAnsi(one.c_str(), converted);
    std::string viaIconv = Iconv("CP850", "CP1252", b);
    EXPECT_EQ(std::string(converted), viaIconv.empty() ? "?" : viaIconv) << std::hex << b;
    AnsiToOem(one.c_str(), converted);
    viaIconv = Iconv("CP1252", "CP850", b);
    // An empty viaIconv alone is ambiguous. This check drops undefined bytes, so "?" is expected
    // only for real characters that CP850 lacks, such as the euro sign at 0x80.
    if (!Iconv("CP1252", "UTF-8", b).empty()) {
      EXPECT_EQ(std::string(converted), viaIconv.empty() ? "?" : viaIconv) << std::hex << b;
    }
  }
}

TEST(CodePages, GermanLettersCrossBothWays) {
  const char oem[] = "\x84\x94\x81\x9A\xE1";  // ä ö ü Ü ß in code page 850
  char ansi[sizeof oem], back[sizeof oem];
  OemToAnsi(oem, ansi);
  EXPECT_STREQ(ansi, "\xE4\xF6\xFC\xDC\xDF");
  AnsiToOem(ansi, back);
  EXPECT_STREQ(back, oem);
  EXPECT_EQ(OemToHost(oem), "äöüÜß");
}

TEST(CodePages, WellFormedUtf8PassesThroughEveryConversion) {
  // The literal is split before "e" because that is a hex digit and would extend the \x9F escape.
  const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e/\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x98\x80.txt";
  char a[64], o[64];
  OemToAnsi(utf8.c_str(), a);
  EXPECT_EQ(std::string(a), utf8);
  AnsiToOem(utf8.c_str(), o);
  EXPECT_EQ(std::string(o), utf8);
  EXPECT_EQ(OemToHost(utf8), utf8);
  EXPECT_EQ(AnsiToHost(utf8), utf8);
  // A lone lead byte, an overlong form and a surrogate are code-page bytes, not UTF-8.
  EXPECT_EQ(OemToHost("\xC3" "x"), "\xE2\x94\x9C" "x");
  // A length of 0 means not well-formed: C0 AF is "/" spelled in two bytes, and ED A0 80 would be
  // U+D800.
  EXPECT_EQ(Utf8SequenceLength(reinterpret_cast<const unsigned char*>("\xC0\xAF"), 2), 0u);
  EXPECT_EQ(Utf8SequenceLength(reinterpret_cast<const unsigned char*>("\xED\xA0\x80"), 3), 0u);
}

TEST(Strings, FormatsAndTruncation) {
  char out[40];
  wsprintfBounded(out, sizeof out, "%d Dateien", static_cast<int16_t>(-3));
  EXPECT_STREQ(out, "-3 Dateien");
  wsprintfBounded(out, sizeof out, "%08lx (sollte %08lx sein)", static_cast<DWORD>(0xABCDu), static_cast<DWORD>(0xCBF43926u));
  EXPECT_STREQ(out, "0000abcd (sollte cbf43926 sein)");
  wsprintfBounded(out, sizeof out, "%s [%s]", "Stowly", "a.exe");
  EXPECT_STREQ(out, "Stowly [a.exe]");
  char small[8] = "xxxxxxx";
  // Size 5 leaves room for four characters and the terminator at small[4]. The result counts what
  // was stored, not the 11 characters of the full text, and small[5] must stay untouched.
  EXPECT_EQ(wsprintfBounded(small, 5, "Fehler %s", "lang"), 4);
  EXPECT_STREQ(small, "Fehl");
  EXPECT_EQ(small[5], 'x');
  EXPECT_EQ(lstrcmpi("Stowly", "sTOWLY"), 0);
  EXPECT_NE(lstrcmpi("Stowly", "Stowly.exe"), 0);
}
}  // namespace

namespace {
// A terminal outside UTF-8 gets ASCII only: the usual spellings, "?" for what has none.
TEST(AsciiSpelling, EveryCharacterOfTheCodePageBecomesAscii) {
  EXPECT_EQ(AsciiSpelling("Schließen – Überschreiben für 5 € „jetzt“…"), "Schliessen - Ueberschreiben fuer 5 EUR ,,jetzt\"...");
  EXPECT_EQ(AsciiSpelling("\xE2\x98\x83 \xEF\xBF\xBD \xFF"), "? ? ?");  // a snowman, U+FFFD, a stray byte
  for (int b = 0x80; b < 0x100; b++) {
    std::string spelled = AsciiSpelling(AnsiToHost(std::string(1, static_cast<char>(b))));
    EXPECT_FALSE(spelled.empty()) << std::hex << b;
    // The unsigned type matters: as a signed char, a high byte would be negative and pass the
    // comparison.
    for (unsigned char c : spelled) EXPECT_LT(c, 0x80) << std::hex << b;
  }
}
}  // namespace
