/*
 * Checks the routines that write, save and restore text cells, and the one that splits an
 * attribute into its two colours. Rows and columns count from 1, and text goes straight into the
 * machine's text memory, so the tests look at cells and memory offsets and not at console output.
 * SAVESCRN serves as the means of comparing whole screens.
 */
#include "screen/printat.h"

#include <vector>

#include "screen/restscrn.h"
#include "screen/savescrn.h"
#include "screen/splitclr.h"
#include "tests/support/screen_fixture.h"

using PrintatTest = ScreenTest;

TEST_F(PrintatTest, EmptyTextChangesNoCell) {
  ScreenBuffer before;
  SAVESCRN(machine, before, 0, -1);
  PRINTAT(machine, "", 5, 5, 0x1F, 0, -1);
  ScreenBuffer after;
  SAVESCRN(machine, after, 0, -1);
  EXPECT_EQ(before, after);
}

TEST_F(PrintatTest, TextRunsOnToTheNextRow) {
  PRINTAT(machine, "ABC", 1, 79, 7, 0, -1);
  EXPECT_EQ(rowText(1, 79, 80), "AB");
  EXPECT_EQ(rowText(2, 1, 1), "C");
  // This reads columns 79 and 80 of both rows; those of row 2 were not written and show the colour
  // of the cleared screen.
  EXPECT_EQ(attrs(1, 79, 2, 80), "07 07\n07 07\n");
}

// Bytes 07 and 0D would ring the bell and return the carriage on a terminal; here they must land
// in cells like letters.
TEST_F(PrintatTest, ControlBytesAreStoredAsGlyphs) {
  PRINTAT(machine, "\x1B\x12\x1A\x07\x0D", 25, 1, 7, 0, -1);
  EXPECT_EQ(rowBytes(25, 1, 5), "\x1B\x12\x1A\x07\x0D");
  EXPECT_EQ(rowText(25, 1, 3), "←↕→");
  EXPECT_EQ(console.bells(), 0);
}

// 368 is 256 + 112, and 112 is 0x70, so the 256 is ignored.
TEST_F(PrintatTest, OnlyTheLowEightBitsOfTheAttributeCount) {
  PRINTAT(machine, "X", 3, 3, 368, 0, -1);
  EXPECT_EQ(attrAt(3, 3), 0x70);
  int foreground, background;
  SPLITCLR(368, foreground, background);
  EXPECT_EQ(foreground, 0);
  EXPECT_EQ(background, 7);
}

TEST_F(PrintatTest, WritesPastTheLastCellAreDropped) {
  PRINTAT(machine, "XYZ", 25, 79, 0x1F, 0, -1);
  EXPECT_EQ(rowText(25, 79, 80), "XY");
  // 25 rows of 80 cells at two bytes each fill offsets 0 to 3999, so a Z that was not dropped
  // would land here.
  EXPECT_EQ(machine.textMemory()[4000], ' ') << "page 1 untouched";
}

TEST_F(PrintatTest, RoutinesLeaveTheCursorAlone) {
  machine.setCursorPosition(0, 7, 9);
  machine.setCursorShape(6, 7);
  ScreenBuffer buffer;
  PRINTAT(machine, "HELLO", 8, 10, 7, 0, 0);
  SAVESCRN(machine, buffer, 0, 0);
  RESTSCRN(machine, buffer, 0, 0);
  int row, column, start, end;
  machine.cursorPosition(0, row, column);
  machine.cursorShape(start, end);
  EXPECT_EQ(std::vector<int>({row, column, start, end}), std::vector<int>({7, 9, 6, 7}));
}

TEST_F(PrintatTest, RestoreGivesBackTheSavedScreen) {
  // Each row has its own letter and attribute, so a row restored to the wrong place would show.
  for (int row = 1; row <= 25; ++row)
    PRINTAT(machine, std::string(80, 'A' + row), row, 1, row, 0, -1);
  ScreenBuffer saved;
  SAVESCRN(machine, saved, 0, -1);
  machine.setColour(15, 4);
  machine.clearScreen();
  PRINTAT(machine, "overwritten", 12, 30, 0x4E, 0, 0);
  RESTSCRN(machine, saved, 0, -1);
  ScreenBuffer now;
  SAVESCRN(machine, now, 0, -1);
  EXPECT_EQ(now, saved);
  EXPECT_EQ(charAt(25, 80), 'A' + 25);
  EXPECT_EQ(attrAt(25, 80), 25);
}

TEST_F(PrintatTest, ColourPagesAreSeparate) {
  PRINTAT(machine, "P1", 1, 1, 7, 1, -1);
  EXPECT_EQ(charAt(1, 1), ' ');
  EXPECT_EQ(machine.textMemory()[Machine::kPageBytes], 'P');
}

TEST(PrintatMonochrome, AnyPageWritesPageZero) {
  ScriptedConsole console;
  Machine machine(console, true);
  PRINTAT(machine, "M", 1, 1, 7, 3, 0);
  EXPECT_EQ(machine.textMemory()[0], 'M');
}

// The top bit of an attribute counts as 16 in the foreground: 143 is 128 + 15, which gives 31 on
// 0.
TEST(Splitclr, SplitsAttributesIntoPairs) {
  const int cases[][3] = {{7, 7, 0},    {112, 0, 7},  {30, 14, 1},
                          {143, 31, 0}, {240, 16, 7}, {255, 31, 7}};
  for (const auto& c : cases) {
    int foreground = -1, background = -1;
    SPLITCLR(c[0], foreground, background);
    EXPECT_EQ(foreground, c[1]) << c[0];
    EXPECT_EQ(background, c[2]) << c[0];
  }
}
