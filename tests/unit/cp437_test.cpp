/*
 * Holds the code page 437 conversion to an outside source and to fixed values. The printable bytes
 * are compared with glibc's converter; control bytes, for which the PC shows glyphs, are compared
 * with a table written here. A sweep over all 256 bytes then rules out control characters in the
 * result, and a short string goes through toUtf8.
 */
#include "platform/text/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>

namespace {

// glibc's own CP437 converter, an independent source for the printable range.
char32_t iconvGlyph(std::uint8_t byte) {
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "glibc has no CP437 converter";
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1, outLeft = 4;
  EXPECT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1));
  iconv_close(cd);
  // UTF-32LE stores the lowest byte first. The buffer is unsigned so that bytes from 0x80 up are
  // not sign-extended.
  return out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
}

TEST(Cp437Test, PrintableRangeMatchesGlibc) {
  for (int byte = 0x20; byte <= 0xFE; ++byte) {
    if (byte == 0x7F) continue;  // glibc gives the DEL control; the PC shows a house
    EXPECT_EQ(cp437::toUnicode(byte), iconvGlyph(byte)) << "byte " << byte;
  }
}

TEST(Cp437Test, ControlBytesAreGlyphs) {
  const struct {
    std::uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {27, U'\u2190'},   {18, U'\u2195'}, {26, U'\u2192'}, {16, U'\u25BA'},
      {17, U'\u25C4'},   {30, U'\u25B2'}, {31, U'\u25BC'}, {196, U'\u2500'},
      {0x7F, U'\u2302'}, {0, U' '},       {255, U' '},     {7, U'\u2022'},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437::toUnicode(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437Test, NoByteBecomesAControlCharacter) {
  for (int byte = 0; byte <= 255; ++byte) {
    char32_t glyph = cp437::toUnicode(byte);
    // Shuts out 0x00 to 0x1F, DEL and 0x80 to 0x9F, Unicode's control ranges.
    EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F && (glyph < 0x80 || glyph >= 0xA0)) << byte;
  }
}

TEST(Cp437Test, TextBecomesUtf8) {
  EXPECT_EQ(cp437::toUtf8(std::string("\x1B\x12\x1A A\xC4\xE1", 7)),
            "\u2190\u2195\u2192 A\u2500\u00DF");
}

}  // namespace
