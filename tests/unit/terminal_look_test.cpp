/*
 * Checks how a PC text screen is carried over to a terminal: colours, attribute bytes, glyphs,
 * cursor shape and the place of the 80 x 25 screen. Each function is called with plain values and
 * keeps nothing between the calls shown. placeScreen() and topRowBlank() belong together: with 24
 * rows the screen starts at -1, which leaves row 1 off, and topRowBlank() says when nothing is
 * lost by that. sizeNotice() gives the text for a terminal that is too small.
 */
#include "platform/terminal/terminal_look.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// The PC keeps blue in bit 0 and red in bit 2, ANSI the other way round, so those two bits swap
// while green and intensity stay. PC 6 (110) becomes 3 (011), and 12 (1100) becomes 9 (1001).
TEST(TerminalLookTest, PcColoursBecomeAnsiColours) {
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansiColour(pc), expected[pc]) << pc;
}

// The low four bits are the foreground, bits 4 to 6 the background and bit 7 blinking. With eight
// colours an intense foreground turns into its base colour plus bold: 0x4E has foreground 14,
// which is ANSI 11 with sixteen colours but 3 and bold with eight.
TEST(TerminalLookTest, ColourAttributes) {
  const struct {
    std::uint8_t attribute;
    Palette palette;
    int foreground, background;
    bool bold, blink;
  } cases[] = {
      {0x07, Palette::kSixteen, 7, 0, false, false},  {0x70, Palette::kSixteen, 0, 7, false, false},
      {0x1F, Palette::kSixteen, 15, 4, false, false}, {0x1F, Palette::kEight, 7, 4, true, false},
      {0x4E, Palette::kSixteen, 11, 1, false, false}, {0x4E, Palette::kEight, 3, 1, true, false},
      {0x36, Palette::kEight, 3, 6, false, false},    {0x8F, Palette::kSixteen, 15, 0, false, true},
      {0xF0, Palette::kEight, 0, 7, false, true},
  };
  for (const auto& c : cases) {
    CellLook look = cellLook('A', c.attribute, c.palette);
    // Without the cast a uint8_t would be printed as a character.
    SCOPED_TRACE(testing::Message() << "attribute " << int(c.attribute));
    EXPECT_EQ(look.glyph, U'A');
    EXPECT_EQ(look.foreground, c.foreground);
    EXPECT_EQ(look.background, c.background);
    EXPECT_EQ(look.bold, c.bold);
    EXPECT_EQ(look.blink, c.blink);
    EXPECT_FALSE(look.underline || look.reverse);
  }
}

// Attributes with neither foreground nor background show a space whatever the character, even with
// the bold or blink bit set. Foreground 1 underlines on a black background only: 0x01 and 0x09 do,
// 0x11 does not. 0x70 and 0xF0 reverse the cell.
TEST(TerminalLookTest, MonochromeAttributes) {
  const struct {
    std::uint8_t attribute;
    char32_t glyph;
    bool bold, blink, underline, reverse;
  } cases[] = {
      {0x00, U' ', false, false, false, false}, {0x08, U' ', false, false, false, false},
      {0x80, U' ', false, false, false, false}, {0x88, U' ', false, false, false, false},
      {0x07, U'A', false, false, false, false}, {0x0F, U'A', true, false, false, false},
      {0x01, U'A', false, false, true, false},  {0x09, U'A', true, false, true, false},
      {0x11, U'A', false, false, false, false}, {0x70, U'A', false, false, false, true},
      {0xF0, U'A', false, true, false, true},   {0x87, U'A', false, true, false, false},
  };
  for (const auto& c : cases) {
    CellLook look = cellLook('A', c.attribute, Palette::kMonochrome);
    SCOPED_TRACE(testing::Message() << "attribute " << int(c.attribute));
    EXPECT_EQ(look.glyph, c.glyph);
    EXPECT_EQ(look.bold, c.bold);
    EXPECT_EQ(look.blink, c.blink);
    EXPECT_EQ(look.underline, c.underline);
    EXPECT_EQ(look.reverse, c.reverse);
  }
}

// Codes below 32 are pictures on a PC, but 27 sent as it stands would start an escape sequence.
TEST(TerminalLookTest, CellsShowTheirGlyphs) {
  EXPECT_EQ(cellLook(27, 0x07, Palette::kSixteen).glyph, U'\u2190');
  EXPECT_EQ(cellLook(0, 0x07, Palette::kSixteen).glyph, U' ');
  EXPECT_EQ(cellLook(7, 0x07, Palette::kMonochrome).glyph, U'\u2022');
}

// Lines outside the cell are dropped before the shape is chosen. In these rows two lines left make
// an underline and four or more a block, while a start below the end hides the cursor. 0x26
// without bit 5 is 6, which would pass for an underline.
TEST(TerminalLookTest, CursorShapes) {
  const struct {
    int start, end;
    bool monochrome;
    CursorLook look;
  } cases[] = {
      {6, 7, false, CursorLook::kUnderline},  // overwrite
      {4, 7, false, CursorLook::kBlock},      // insert
      {11, 12, false, CursorLook::kHidden},   // below the colour cell
      {11, 12, true, CursorLook::kUnderline},
      {9, 12, true, CursorLook::kBlock},
      {0x26, 7, false, CursorLook::kHidden},  // bit 5 of the start line
      {7, 6, false, CursorLook::kHidden},
      {6, 12, false, CursorLook::kUnderline},  // only lines 6 and 7 are in the cell
      {0, 13, true, CursorLook::kBlock},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cursorLook(c.start, c.end, c.monochrome), c.look)
        << c.start << "-" << c.end << (c.monochrome ? " monochrome" : " colour");
}

// Spare rows and columns are halved and rounded down, so 40 rows give (40 - 25) / 2 = 7. 24 rows
// still fit, at -1; fewer rows, or under 80 columns, do not.
TEST(TerminalLookTest, ScreenIsCentredWhenItFits) {
  const struct {
    int rows, columns;
    ScreenPlace place;
  } cases[] = {
      {25, 80, {0, 0, true}},   {24, 80, {-1, 0, true}}, {25, 79, {0, 0, false}},
      {40, 120, {7, 20, true}}, {26, 81, {0, 0, true}},  {24, 100, {-1, 10, true}},
      {23, 80, {0, 0, false}},  {24, 79, {0, 0, false}},
  };
  for (const auto& c : cases) {
    ScreenPlace place = placeScreen(c.rows, c.columns);
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns);
    EXPECT_EQ(place.fits, c.place.fits);
    // The zeros in the rows that do not fit are only fillers.
    if (place.fits) {
      EXPECT_EQ(place.top, c.place.top);
      EXPECT_EQ(place.left, c.place.left);
    }
  }
}

// Row 1 may be left off only while it shows nothing: blanks (0, 32 and 255 all show as one)
// in light grey or black on black.
TEST(TerminalLookTest, TopRowIsBlankOnlyWhenItShowsNothing) {
  // Blankness goes by character and attribute together: 0xDB in black on black still counts as
  // something, and so does a space in 0x0F.
  const struct {
    std::uint8_t character, attribute;
    bool blank;
  } cases[] = {
      {' ', 0x07, true},  {0, 0x00, true},     {0xFF, 0x07, true}, {' ', 0x00, true},
      {'A', 0x07, false}, {' ', 0x70, false},  {' ', 0x17, false}, {' ', 0x01, false},
      {0, 0x87, false},   {0xDB, 0x00, false}, {' ', 0x0F, false},
  };
  for (const auto& c : cases) {
    // The first and last cell of the row, so that a scan starting late or stopping early is
    // caught.
    for (int column : {0, 79}) {
      std::array<std::uint8_t, 4000> cells{};
      // Two bytes a cell, character then attribute. Character 0 in 0x07 is blank, which leaves the
      // verdict to the one cell set below.
      for (int i = 0; i < 2000; ++i) cells[i * 2 + 1] = 0x07;
      cells[column * 2] = c.character;
      cells[column * 2 + 1] = c.attribute;
      cells[80 * 2] = 'X';  // row 2 is not row 1's business
      EXPECT_EQ(topRowBlank(cells.data()), c.blank)
          << int(c.character) << " in " << int(c.attribute) << " at column " << column + 1;
    }
  }
}

}  // namespace

// The 63-character sentence gives way to a short form when it is too wide, and that form is cut at
// the last column: at 20 columns, "has 20 x 24" ends after its first 2. The arguments are rows
// then columns, the text the reverse.
TEST(TerminalLookTest, SizeNoticeNamesBothSizesAndFitsTheTerminal) {
  const std::pair<int, const char*> cases[] = {
      {80, "paytable needs 80 columns and 25 rows; the terminal has 80 x 24"},
      {40, "needs 80 x 25, has 40 x 24"},
      {20, "needs 80 x 25, has 2"}};
  for (auto [columns, text] : cases) EXPECT_EQ(sizeNotice(24, columns), text) << columns;
}
