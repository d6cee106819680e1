#include "screen/printat.h"

#include "screen/screenbuffer.h"
#include "screen/splitclr.h"
#include "screen_fixture.h"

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
  EXPECT_EQ(attrs(1, 79, 2, 80), "07 07\n07 07\n");
}
