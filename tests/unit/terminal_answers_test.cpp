/*
 * Checks how a terminal's replies are told apart, gathered and turned back into the sequences that
 * restore its cursor. terminalAnswer() classes one whole sequence, TerminalAnswers collects the
 * results through take() and cursorRestore() builds the string to send. FenceScan works apart from
 * these, on raw input, and looks for the fence alone. The fence is the primary device attributes
 * reply, and once it is in no more answers are owed.
 */
#include "platform/terminal/terminal_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = TerminalAnswer::Kind;

TEST(TerminalAnswersTest, AnswersAreRecognisedAndAllElseIsNot) {
  const struct {
    std::string bytes;
    Kind kind;
    // The style number for kCursorStyle; for kBlinking the mode report's state, where 1 is set, 2
    // reset and 0 unknown to the terminal. A refused style question shares -1 with kNone, so the
    // kind has to be read first.
    int value;
  } cases[] = {
      {"\x1BP1$r4 q\x1B\\", Kind::kCursorStyle, 4},  // xterm: a steady underline
      {"\x1BP1$r2 q\x1B\\", Kind::kCursorStyle, 2},
      {"\x1BP0$r1 q\x1B\\", Kind::kCursorStyle, 1},  // older xterm's digit
      {"\x1BP1$r q\x1B\\", Kind::kCursorStyle, 0},   // no number is DECSCUSR's 0
      {"\x1BP0$r\x1B\\", Kind::kCursorStyle, -1},    // a question it does not know
      {"\x1B[?12;1$y", Kind::kBlinking, 1},
      {"\x1B[?12;2$y", Kind::kBlinking, 2},
      {"\x1B[?12;0$y", Kind::kBlinking, 0},
      {"\x1B[?64;1;2;6;9;15;22c", Kind::kFence, 0},
      {"\x1B[?6c", Kind::kFence, 0},  // the Linux console
      // Replies to questions the console never asks, and broken answers: not answers.
      {"\x1BP1$r0m\x1B\\", Kind::kNone, -1},
      {"\x1BP1$r\"p\x1B\\", Kind::kNone, -1},
      {"\x1BP1$r4q\x1B\\", Kind::kNone, -1},
      {"\x1BP1$rx q\x1B\\", Kind::kNone, -1},
      {"\x1BP1$r1234 q\x1B\\", Kind::kNone, -1},
      {"\x1BP2$r4 q\x1B\\", Kind::kNone, -1},
      {"\x1BP1+r6b6631\x1B\\", Kind::kNone, -1},
      {"\x1BP\x1B\\", Kind::kNone, -1},
      {"\x1B[?1036;1$y", Kind::kNone, -1},
      {"\x1B[?12;$y", Kind::kNone, -1},
      {"\x1B[12;1$y", Kind::kNone, -1},
      {"\x1B[>0;276;0c", Kind::kNone, -1},  // secondary attributes
      {"\x1B[?1:2c", Kind::kNone, -1},
      {"\x1B[A", Kind::kNone, -1},
  };
  for (const auto& c : cases) {
    const TerminalAnswer answer = terminalAnswer(c.bytes);
    // PrintToString escapes the control bytes, so a failure message does not send a live sequence
    // to the screen.
    EXPECT_EQ(answer.kind, c.kind) << testing::PrintToString(c.bytes);
    EXPECT_EQ(answer.value, c.value) << testing::PrintToString(c.bytes);
  }
}

// The style comes first, then the blinking mode, which is added only for states 1 (h) and 2 (l). A
// missing style or -1 falls back to the string passed in, and style 1 is given back as 0.
TEST(TerminalAnswersTest, TheCursorIsGivenBackAsTheTerminalSaid) {
  const std::string se = "\x1B[2 q";
  const struct {
    const char* name;
    std::vector<TerminalAnswer> answers;
    std::string restore;
  } cases[] = {
      {"no answer", {}, se},
      {"the fence alone", {{Kind::kFence, 0}}, se},
      {"xterm", {{Kind::kCursorStyle, 4}, {Kind::kBlinking, 1}}, "\x1B[4 q\x1B[?12h"},
      {"steady", {{Kind::kCursorStyle, 2}, {Kind::kBlinking, 2}}, "\x1B[2 q\x1B[?12l"},
      {"blinking only", {{Kind::kBlinking, 1}}, se + "\x1B[?12h"},
      {"style unknown", {{Kind::kCursorStyle, -1}, {Kind::kBlinking, 0}}, se},
      {"blinking permanent", {{Kind::kCursorStyle, 6}, {Kind::kBlinking, 3}}, "\x1B[6 q"},
      // kitty's default, and xterm's blinking block, which 0 is too.
      {"a blinking block", {{Kind::kCursorStyle, 1}}, "\x1B[0 q"},
      {"the default", {{Kind::kCursorStyle, 0}}, "\x1B[0 q"},
  };
  for (const auto& c : cases) {
    TerminalAnswers answers;
    for (const TerminalAnswer& answer : c.answers) answers.take(answer);
    EXPECT_EQ(answers.cursorRestore(se), c.restore) << c.name;
  }
}

// take() tells whether there is something new to give back, so a repeated style returns false. The
// fence returns false too, and it alone clears fenceOwed().
TEST(TerminalAnswersTest, OnlyTheFenceEndsTheWait) {
  TerminalAnswers answers;
  EXPECT_TRUE(answers.take({Kind::kCursorStyle, 4}));
  EXPECT_FALSE(answers.take({Kind::kCursorStyle, 4}));  // nothing new to give back
  EXPECT_TRUE(answers.take({Kind::kBlinking, 1}));
  EXPECT_TRUE(answers.fenceOwed());
  EXPECT_FALSE(answers.take({Kind::kFence, 0}));
  EXPECT_FALSE(answers.fenceOwed());
}

// The 22 bytes are fed in every piece size from 1 to 22, and the fence is their tail. A scan that
// lost its state between feeds, or took an earlier reply for the fence, would miss the expected
// end.
TEST(TerminalAnswersTest, TheFenceIsFoundInAnyPieces) {
  const std::string input = "x\x1B[?12;1$y\x1B[A\x1B[?62;22c";
  for (std::size_t piece = 1; piece <= input.size(); ++piece) {
    FenceScan scan;
    std::size_t at = 0, foundAt = 0;
    for (; at < input.size() && foundAt == 0; at += piece) {
      const std::size_t length = std::min(piece, input.size() - at);
      if (scan.feed(input.data() + at, static_cast<long>(length))) foundAt = at + length;
    }
    EXPECT_EQ(foundAt, input.size()) << "pieces of " << piece;
  }
  FenceScan scan;
  // Near misses in turn: a mode report, attributes with > or with no ? after the bracket, and a
  // bare ?c outside any sequence.
  const std::string notFence = "\x1B[?12;1$y\x1B[>1;2c\x1B[1;2c?c";
  EXPECT_FALSE(scan.feed(notFence.data(), static_cast<long>(notFence.size())));
}

}  // namespace
