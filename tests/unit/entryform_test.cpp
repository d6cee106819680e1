/*
 * Checks how the entry form and a table's values are drawn, without any editing. A test sets
 * TableNumber and, where it needs amounts, app.CurrentRecord, calls DrawEntryForm for the frame
 * and labels and then ShowTaxTable for the values, and reads characters and attributes back by row
 * and column. The values go on top of the form, so the two calls keep this order.
 */
#include "app/entryform.h"

#include "tests/support/app_fixture.h"

using EntryFormTest = AppTest;

TEST_F(EntryFormTest, NewTableShowsZerosEverywhere) {
  app.TableNumber = 4;
  DrawEntryForm(app);
  ShowTaxTable(app);
  EXPECT_EQ(text(2, 1, 23, 80),
            "  ╔══════════════════════════════════════════════════════════════════════════╗  \n"
            "  ║                         QUORBEL  Taxtable Setup                          ║  \n"
            "  ║                    Enter Taxtable Information below:                     ║  \n"
            "  ║                                                                          ║  \n"
            "  ║ Taxtable No.  4                  Field 1:     0.00    Field 2:     0.00  ║  \n"
            "  ║                                                                          ║  \n"
            "  ║ Description:                     Field 3:     0.00    Field 4:     0.00  ║  \n"
            "  ║──────────────────────────────────────────────────────────────────────────║  \n"
            "  ║   Annual wage         but             tax                        of      ║  \n"
            "  ║          over       not over        withheld       plus %    excess over ║  \n"
            "  ║  1)      0.00           0.00            0.00         0.00           0.00 ║  \n"
            "  ║  2)      0.00           0.00            0.00         0.00           0.00 ║  \n"
            "  ║  3)      0.00           0.00            0.00         0.00           0.00 ║  \n"
            "  ║  4)      0.00           0.00            0.00         0.00           0.00 ║  \n"
            "  ║  5)      0.00           0.00            0.00         0.00           0.00 ║  \n"
            "  ║  6)      0.00           0.00            0.00         0.00           0.00 ║  \n"
            "  ║  7)      0.00           0.00            0.00         0.00           0.00 ║  \n"
            "  ║  8)      0.00           0.00            0.00         0.00           0.00 ║  \n"
            "  ║  9)      0.00           0.00            0.00         0.00           0.00 ║  \n"
            "  ║ 10)      0.00           0.00            0.00         0.00           0.00 ║  \n"
            "  ║                                                                          ║  \n"
            "  ╚══════════════════════════════════════════════════════════════════════════╝  \n");
  // The text above shows blanks here, but the cells hold the 15 zero bytes of a new description;
  // only the raw bytes tell them from spaces.
  EXPECT_EQ(rowBytes(8, 18, 32), std::string(15, '\0'));
  // Window and values in FormColour, labels in LabelColour, shadow black.
  EXPECT_EQ(attrs(6, 1, 6, 20), "00 00 1F 1F 1E 1E 1E 1E 1E 1E 1E 1E 1E 1E 1E 1E 1E 1F 1F 1E\n");
  EXPECT_EQ(attrs(3, 22, 3, 23), "1F 1F\n");
  EXPECT_EQ(attrs(24, 1, 24, 6), "00 00 00 00 00 00\n");
}

TEST_F(EntryFormTest, DerivedColumnsAndConstants) {
  app.TableNumber = 7;
  // Bounds of 1000 to 10000, different in each row, show which bracket a derived cell was taken
  // from.
  for (int b = 0; b < 10; ++b) app.CurrentRecord.Brackets[b].LowerBound = 1000.0 * (b + 1);
  DrawEntryForm(app);
  ShowTaxTable(app);
  EXPECT_EQ(rowText(6, 18, 19), " 7");
  EXPECT_EQ(rowText(12, 9, 76),
            "  1000.00        2000.00            0.00         0.00           0.00");
  // The third bracket's upper limit is the next bracket's 4000, and its last column repeats its
  // own 3000. The first row shows 0.00 in the last column in spite of its bound of 1000, and the
  // tenth has no next bracket, so its limit is 0.00.
  EXPECT_EQ(rowText(14, 9, 76),
            "  3000.00        4000.00            0.00         0.00        3000.00");
  EXPECT_EQ(rowText(21, 9, 76),
            " 10000.00           0.00            0.00         0.00       10000.00");
}

TEST_F(EntryFormTest, OverflowingValuesRunOn) {
  app.TableNumber = 100;
  app.CurrentRecord.HeaderAmount2 = 123456;
  app.CurrentRecord.HeaderAmount3 = 123456;
  DrawEntryForm(app);
  ShowTaxTable(app);
  // 100 does not fit the two columns of the table number, nor 123456.00 the eight of an amount, so
  // each gets a % in front. From column 68 the ten characters end at 77, just before the frame at
  // 78.
  EXPECT_EQ(rowText(6, 18, 21), "%100");
  EXPECT_EQ(rowText(6, 68, 78), "%123456.00║");
  EXPECT_EQ(rowText(8, 47, 56), "%123456.00");
}

TEST_F(EntryFormTest, BlinkingFormColourKeepsBlinkOnTextOnly) {
  setColour(0, 0x9F);
  app.TableNumber = 1;
  DrawEntryForm(app);
  ShowTaxTable(app);
  EXPECT_EQ(attrAt(3, 23), 0x9F) << "heading";
  EXPECT_EQ(attrAt(6, 18), 0x9F) << "value";
  // 0x9F is background 1 with a foreground of 0x1F when blink is counted in. 0x10 + 0x1F gives
  // 0x2F, so on a blank the blink bit ends up as a higher background.
  EXPECT_EQ(attrAt(5, 10), 0x2F) << "window blank: the unmasked foreground raises the background";
}
