// The terminal gets its own cursor back. paytable asks at start-up for the cursor's style and
// blinking, never waits for the answers, takes them wherever they come without a bell, and gives
// back at the end exactly what the terminal answered, leaving none of it for the shell; a
// terminal that never answers gets back what it always got.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

#include "tests/pty/sample_data.h"
#include "tests/support/case_name.h"
#include "tests/support/pty_program.h"

namespace {

constexpr std::string_view kQuestions = "\x1BP$q q\x1B\\\x1B[?12$p\x1B[c";
// xterm with a steady underline and blinking on.
constexpr std::string_view kXtermAnswers =
    "\x1BP1$r4 q\x1B\\\x1B[?12;1$y\x1B[?64;1;2;6;9;15;18;21;22c";
// xterm-256color's cnorm, which resets blinking, and Se.
constexpr std::string_view kCnorm = "\x1B[?12l\x1B[?25h", kSe = "\x1B[2 q";
constexpr std::string_view kAltPrefixOff = "\x1B[?1036l";

enum class Answers { kAtStartUp, kWithTheLastKey, kNever };

void PrintTo(Answers answers, std::ostream* out) {
  const char* names[] = {"AnsweredAtStartUp", "AnsweredWithTheLastKey", "NeverAnswered"};
  *out << names[static_cast<int>(answers)];
}

class CursorRestoreTest : public ::testing::TestWithParam<Answers>, protected SampleData {};

TEST_P(CursorRestoreTest, TheEndGivesBackWhatTheTerminalAnswered) {
  const Answers answers = GetParam();
  PtyProgram session(paytableIn(data_));
  ASSERT_TRUE(session.waitFor(kQuestions)) << "the terminal was not asked";
  if (answers == Answers::kAtStartUp) session.send(kXtermAnswers);
  // The whole list, and then a wait for a key with no time limit: nothing waits for answers.
  const std::string start = session.output() + session.awaitFrame(std::chrono::seconds(5)).bytes;
  ASSERT_NE(start.find("Tax Table List"), std::string::npos) << "the list did not show";
  EXPECT_EQ(start.find('\x07'), std::string::npos) << "an answer rang the bell";

  session.send("\x1B");
  ASSERT_TRUE(session.waitFor("Exit Tables? Y/N"));
  session.waitQuiet();
  session.mark();
  session.send(answers == Answers::kWithTheLastKey ? "y" + std::string(kXtermAnswers) : "y");
  const auto ending = session.waitEnd(10);
  ASSERT_TRUE(ending) << "still running 10 s after Y";
  ASSERT_TRUE(WIFEXITED(ending->status) && WEXITSTATUS(ending->status) == 0);
  EXPECT_LT(ending->seconds, 1.0);

  const std::string end = session.sinceMark();
  const std::size_t cnorm = end.rfind(kCnorm);
  ASSERT_NE(cnorm, std::string::npos) << "the cursor was not shown again";
  const std::string cursor = answers == Answers::kNever ? std::string(kSe) : "\x1B[4 q\x1B[?12h";
  EXPECT_EQ(end.substr(cnorm + kCnorm.size(), cursor.size() + kAltPrefixOff.size()),
            cursor + std::string(kAltPrefixOff));
  EXPECT_EQ(session.unreadInput(), 0) << "input left for the shell";
}

INSTANTIATE_TEST_SUITE_P(Terminal, CursorRestoreTest,
                         ::testing::Values(Answers::kAtStartUp, Answers::kWithTheLastKey,
                                           Answers::kNever),
                         CaseName());

}  // namespace
