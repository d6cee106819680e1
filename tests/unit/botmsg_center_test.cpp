/*
 * Checks that BOTMSG and CENTER write exactly the cells they should. Each case fills the screen
 * with a known character and attribute, keeps a copy of all other rows, calls the routine, then
 * compares the row's text, its attributes and that copy.
 */
#include <string>

#include "screen/botmsg.h"
#include "screen/center.h"
#include "screen/printat.h"
#include "screen/savescrn.h"
#include "tests/support/screen_fixture.h"

namespace {

void fillScreen(Machine& machine, char ch, int attribute) {
  for (int row = 1; row <= 25; ++row)
    PRINTAT(machine, std::string(80, ch), row, 1, attribute, 0, -1);
}

// Builds the form attrs returns for one row: hex values parted by single spaces, with a newline at
// the end.
std::string sameAttribute(const char* hex, int count) {
  std::string line;
  for (int i = 0; i < count; ++i) line += std::string(i ? " " : "") + hex;
  return line + "\n";
}

// Cells outside a row, to see that a routine wrote nothing else.
ScreenBuffer withoutRow(Machine& machine, int row) {
  ScreenBuffer cells;
  SAVESCRN(machine, cells, 0, -1);
  // A row is 80 cells of two entries, character and attribute, so row 25 covers 3840 to 3999.
  for (int i = (row - 1) * 160; i < row * 160; ++i) cells[i] = 0;
  return cells;
}

}  // namespace

using BotmsgTest = ScreenTest;
using CenterTest = ScreenTest;

TEST_F(BotmsgTest, MessageOverAClearedLightGreyLine) {
  std::string ninety;
  for (int i = 0; i < 90; ++i) ninety += static_cast<char>('A' + i % 26);
  struct Case {
    std::string message;
    std::string row25;
  } cases[] = {
      {"", std::string(80, ' ')},
      {"ESC-Exit", "ESC-Exit" + std::string(72, ' ')},
      {"\x1B\x12\x1A Move", "←↕→ Move" + std::string(72, ' ')},
      {ninety, ninety.substr(0, 80)},
  };
  // The control codes 1B, 12 and 1A must appear as arrows, one column each, and a text of 90
  // characters must stop at column 80.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.size());
    fillScreen(machine, 'x', 0x4F);
    ScreenBuffer before = withoutRow(machine, 25);
    BOTMSG(machine, c.message);
    EXPECT_EQ(rowText(25), c.row25);
    EXPECT_EQ(attrs(25, 1, 25, 80), sameAttribute("07", 80));
    EXPECT_EQ(withoutRow(machine, 25), before);
  }
}

TEST_F(CenterTest, TextCentredWithTheOddBlankOnTheRight) {
  struct Case {
    int length;
    int first, last;  // columns written
  } cases[] = {{35, 23, 57}, {34, 24, 57}, {80, 1, 80}, {1, 40, 40}, {0, 0, -1}};
  // For 35 characters 45 columns are left, 22 before and 23 after, so the text starts in column
  // 23. The empty text's range 0 to -1 makes the loops expect no change.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    fillScreen(machine, '.', 0x07);
    ScreenBuffer before = withoutRow(machine, 3);
    std::string text(c.length, '#');
    int row = 3, attribute = 0x11E;  // only the low eight bits count
    CENTER(machine, row, text, attribute);
    std::string want(80, '.');
    for (int col = c.first; col <= c.last; ++col) want[col - 1] = '#';
    EXPECT_EQ(rowText(3), want);
    for (int col = 1; col <= 80; ++col)
      EXPECT_EQ(attrAt(3, col), col >= c.first && col <= c.last ? 0x1E : 0x07) << col;
    EXPECT_EQ(withoutRow(machine, 3), before);
  }
}
