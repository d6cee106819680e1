#include "platform/terminal/cursor_shapes.h"

#include <gtest/gtest.h>

namespace {

TEST(CursorShapesTest, TerminfoFirstThenTheFamiliesThatObeyDecscusr) {
  const std::string ssBlock = "\x1B[1 q", ssUnderline = "\x1B[3 q";
  const struct {
    const char* term;
    bool vte, ss;
    std::string se;
    CursorShapes expected;
  } cases[] = {
      // The entry's own Ss and Se; without Se nothing of the kind is sent at the end.
      {"xterm-256color", false, true, "\x1B[2 q", {ssBlock, ssUnderline, "\x1B[2 q"}},
      {"tmux-256color", false, true, "", {ssBlock, ssUnderline, ""}},
      // VTE calls itself xterm; its own default shape is the one its profile sets.
      {"xterm-256color", true, true, "\x1B[2 q", {ssBlock, ssUnderline, "\x1B[0 q"}},
      // No Ss: DECSCUSR where the family obeys it, reset to the terminal's default shape.
      {"rxvt-unicode", false, false, "", {"\x1B[1 q", "\x1B[3 q", "\x1B[0 q"}},
      {"rxvt-unicode-256color", false, false, "", {"\x1B[1 q", "\x1B[3 q", "\x1B[0 q"}},
      {"xterm-kitty", false, false, "", {"\x1B[1 q", "\x1B[3 q", "\x1B[0 q"}},
      {"mlterm-256color", false, false, "", {"\x1B[1 q", "\x1B[3 q", "\x1B[0 q"}},
      // curs_set alone: screen passes on what its outer terminal does, which is not known.
      {"screen-256color", false, false, "", {}},
      {"rxvt", false, false, "", {}},
      {"rxvt-unicodex", false, false, "", {}},
      {"xterm-kittens", false, false, "", {}},
      {"", false, false, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    const CursorShapes shapes =
        cursorShapes(c.term, c.vte, c.ss ? ssBlock : "", c.ss ? ssUnderline : "", c.se);
    EXPECT_EQ(shapes.block, c.expected.block);
    EXPECT_EQ(shapes.underline, c.expected.underline);
    EXPECT_EQ(shapes.reset, c.expected.reset);
  }
}

}  // namespace
