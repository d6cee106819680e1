/*
 * Runs the whole program over four tables, from the list through an edit to the exit question. The
 * tests check the returned status, the bytes of the tax file, the list lines held in app and the
 * final screen. A script has to answer the exit question with Y or y to get a normal return; one
 * that runs out of keys ends in ScriptExhausted.
 */
#include "app/program.h"

#include "tests/support/case_name.h"
#include "tests/support/program_fixture.h"
#include "tests/support/scripted_console.h"

namespace k = key;

// Four tables and a configuration; the command line in small letters, as an operator may type it.
class ProgramTest : public ProgramFixture {
 protected:
  ProgramTest() {
    writeFile(taxPath(), fourTables());
    writeFile(configPath(), configFile({2, {0x1F, 0x1E, 0x70, 0x30, 0x4F, 0x07}}));
    commandLine = "c:\\data\\";
  }
};

TEST_F(ProgramTest, RoadOfOneEdit) {
  const std::string before = taxBytes();
  // The description is typed in small letters and stored in capitals. F10 saves the table, and the
  // Esc after it brings the exit question that Y answers.
  int status = run(join({{k::kDown, k::kDown, k::kEnter},  // table 3
                         typed("02 single"),
                         {k::kEnter, k::kCtrlHome},
                         typed("1500"),
                         {k::kEnter, k::kCtrlHome},
                         typed("7.5"),
                         {k::F(10)},
                         {k::kEsc, 'Y'}}));
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(message.empty());

  TaxTableRecord expected = sampleTable("02 SINGLE", 300);
  expected.HeaderAmount1 = 1500;
  expected.HeaderAmount2 = 7.5;
  std::string after = taxBytes();
  // The size has to be right before the pieces are cut out below: records 1, 2 and 4 must be
  // unchanged, and record 3 starts at 2 * kRecordBytes.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 2 * kRecordBytes), before.substr(0, 2 * kRecordBytes));
  EXPECT_EQ(after.substr(2 * kRecordBytes, kRecordBytes), recordFile(expected));
  EXPECT_EQ(after.substr(3 * kRecordBytes), before.substr(3 * kRecordBytes));
  EXPECT_EQ(app.TableList[3], " 3  02 SINGLE      ");
  EXPECT_EQ(app.TableList[2], " 2  CITY           ");
}

TEST_F(ProgramTest, AddedTableIsAppendedAndTheAddLineMovesOn) {
  int status = run(
      join({{k::kEnd, k::kEnter}, typed("05 all staff"), {k::kEnter, k::F(10)}, {k::kEsc, 'y'}}));
  EXPECT_EQ(status, 0);
  std::string after = taxBytes();
  ASSERT_EQ(after.size(), 5u * kRecordBytes);
  // A new table's description is filled with zero bytes, not blanks: 12 letters and 3 zeros. The
  // explicit length keeps the zeros in the expected string.
  EXPECT_EQ(after.substr(4 * kRecordBytes, 15), std::string("05 ALL STAFF\0\0\0", 15));
  EXPECT_EQ(after.substr(4 * kRecordBytes + 15), std::string(kRecordBytes - 15, '\0'))
      << "saved before the header was passed: every amount, the first lower bound too, is 0";
  EXPECT_EQ(app.TableList[5], std::string(" 5  05 ALL STAFF\0\0\0", 19));
  EXPECT_EQ(app.TableList[6], " 6  -> Add a Table ");
}

struct AnswerCase {
  KeyCode answer;
  bool ends;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << "answer " << c.answer; }

class ExitAnswers : public ProgramTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ExitAnswers, OnlyYesEnds) {
  const std::string before = taxBytes();
  std::vector<KeyCode> keys{k::kEnter, 'x', k::kEsc, GetParam().answer};
  // An answer other than yes leaves the program running, so a second question is needed to end it,
  // and with it a second tone.
  if (!GetParam().ends) keys.insert(keys.end(), {k::kEsc, 'Y'});
  EXPECT_EQ(run(keys), 0);
  EXPECT_EQ(console.keysLeft(), 0u);
  int questions = GetParam().ends ? 1 : 2;
  EXPECT_EQ(console.cues(), questions) << "one alert tone for each exit question";
  EXPECT_EQ(taxBytes(), before) << "the edited table was dropped";
  EXPECT_EQ(app.TableList[1], " 1  STATE          ");
}

INSTANTIATE_TEST_SUITE_P(Keys, ExitAnswers,
                         ::testing::Values(AnswerCase{'Y', true}, AnswerCase{'y', true},
                                           AnswerCase{'N', false}, AnswerCase{k::kEnter, false},
                                           AnswerCase{k::kEsc, false}, AnswerCase{k::F(5), false}),
                         CaseName());

TEST_F(ProgramTest, ExitQuestionScreen) {
  // The script stops on purpose at the question, so that the screen can be read while the question
  // is still up.
  EXPECT_THROW(run({k::kEnter, k::kEsc}), ScriptExhausted);
  EXPECT_EQ(text(17, 4, 21, 28),
            "╔═══════════════════════╗\n"
            "║                       ║\n"
            "║   Exit Tables? Y/N N  ║\n"
            "║                       ║\n"
            "╚═══════════════════════╝\n");
  EXPECT_EQ(attrAt(19, 8), 0x4F);
  // Column 25 holds the preset answer N. Its attribute 142 is 128 + 14: the blink bit and
  // foreground 14.
  EXPECT_EQ(attrAt(19, 25), 142);
  EXPECT_EQ(attrAt(18, 5), 0x4F);
  EXPECT_EQ(rowText(25), std::string(80, ' '));
  EXPECT_EQ(attrAt(25, 1), 0x07);
}

// A typed 0 makes the list return 0, as Esc does, so both lead to the exit question.
TEST_F(ProgramTest, TypedZeroInTheListAsksToExit) {
  EXPECT_EQ(run({'0', k::kEnter, 'Y'}), 0);
  EXPECT_EQ(console.cues(), 1);
}

TEST_F(ProgramTest, EndLeavesAClearedLightGreyScreen) {
  EXPECT_EQ(run({k::kEsc, 'Y'}), 0);
  std::string blank;
  for (int row = 1; row <= 25; ++row) blank += std::string(80, ' ') + "\n";
  EXPECT_EQ(text(1, 1, 25, 80), blank);
  EXPECT_EQ(attrs(25, 78, 25, 80), "07 07 07\n");
}
