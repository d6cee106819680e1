/*
 * Draws text windows through MAKEWIND on an 80 by 25 screen and checks the cells they leave:
 * border, caption, shadow and colours. A test fills a Window, passes it to draw, then reads the
 * screen back by row and column, both counted from 1. MAKEWIND also writes to its arguments, so
 * some tests look at the Window again afterwards. Growing windows are checked by the number of
 * presents and, where single frames matter, by copies of the page.
 */
#include "screen/makewind.h"

#include <string>
#include <vector>

#include "screen/printat.h"
#include "screen/savescrn.h"
#include "screen/splitclr.h"
#include "tests/support/screen_fixture.h"

namespace {

// The four coordinates bound the interior; the border lies one cell outside them, so rows 18-20
// and columns 5-46 put the frame on rows 17-21 and columns 4-47.
struct Window {
  int top, left, bottom, right;
  int style = 1;
  int foreground = 0;
  int background = 7;
  int explode = 0;
  int shadow = 0;
  std::string caption = "";
};

// Takes the window by reference, since MAKEWIND clears explode and shadow in the caller's
// variables and the tests check that.
void draw(Machine& machine, Window& w) {
  MAKEWIND(machine, w.top, w.left, w.bottom, w.right, w.style, w.foreground, w.background,
           w.explode, w.shadow, w.caption);
}

// A background of dots shows which cells a window wrote.
void fillDots(Machine& machine) {
  for (int row = 1; row <= 25; ++row) PRINTAT(machine, std::string(80, '.'), row, 1, 0x1E, 0, -1);
}

// One line of an attribute grid from runs of (cell count, attribute).
std::string runs(std::initializer_list<std::pair<int, int>> spans) {
  std::string line;
  char hex[4];
  // {1, 0x1E}, {2, 0x00} becomes "1E 00 00" and a line end; the space goes before every cell but
  // the first, to match the text attrs returns.
  for (auto [count, attribute] : spans) {
    std::snprintf(hex, sizeof hex, "%02X", attribute);
    for (int i = 0; i < count; ++i) line += (line.empty() ? "" : " ") + std::string(hex);
  }
  return line + "\n";
}

// Keeps a copy of page 0 at every present, to look at the frames of an animation.
class RecordingConsole : public Console {
 public:
  KeyCode readKey() override { return key::kEsc; }
  void present(const VideoFrame& frame) override {
    // The copy is needed because later drawing changes the page. A cell is two bytes, the
    // character and then its attribute.
    frames.emplace_back(frame.cells, frame.cells + kScreenCells * 2);
  }
  std::vector<std::vector<std::uint8_t>> frames;
};

}  // namespace

using MakewindTest = ScreenTest;

// The shadow is the frame moved one row down and two columns left: rows 18-22, columns 2-45,
// attribute 0x00. The window covers most of it, leaving two columns at the left and one row below.
// The window's own 0x70 is background 7 times 16 plus foreground 0.
TEST_F(MakewindTest, DataFileMissingWindow) {
  fillDots(machine);
  Window w{18, 5, 20, 46, 1, 0, 7, 0, -1, "C:QUORBEL.TAX not found"};
  draw(machine, w);
  EXPECT_EQ(text(16, 1, 23, 48),
            "................................................\n"
            "...┌──────────────────────────────────────────┐.\n"
            ".  │                                          │.\n"
            ".  │                                          │.\n"
            ".  │                                          │.\n"
            ".  └─► C:QUORBEL.TAX not found ◄──────────────┘.\n"
            ".                                            ...\n"
            "................................................\n");
  std::string dots = runs({{48, 0x1E}});
  std::string top = runs({{3, 0x1E}, {44, 0x70}, {1, 0x1E}});
  std::string side = runs({{1, 0x1E}, {2, 0x00}, {44, 0x70}, {1, 0x1E}});
  std::string below = runs({{1, 0x1E}, {44, 0x00}, {3, 0x1E}});
  EXPECT_EQ(attrs(16, 1, 23, 48), dots + top + side + side + side + side + below + dots);
  EXPECT_EQ(charAt(21, 6), 16);
  EXPECT_EQ(rowText(21, 8, 30), "C:QUORBEL.TAX not found");
  EXPECT_EQ(charAt(21, 32), 17);
  EXPECT_EQ(w.shadow, 0);
  EXPECT_EQ(w.explode, 0);
}

// Seven cells of the bottom line are needed besides the caption: one line, two marks, two spaces
// and two more lines. A caption that is too long is dropped whole, not cut.
TEST_F(MakewindTest, CaptionShownOnlyWithRoomForTheMarkAndTwoLines) {
  struct Case {
    int right;  // interior from column 10
    std::string caption;
    std::string bottom;
  } cases[] = {
      {19, "ABC", "└─► ABC ◄──┘"},   // width 10: 3 = 10 - 7
      {19, "ABCD", "└──────────┘"},  // one more
      {19, "", "└──────────┘"},      // none
      {17, "A", "└─► A ◄──┘"},       // width 8
      {17, "AB", "└────────┘"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption + " in width " + std::to_string(c.right - 9));
    Window w{5, 10, 6, c.right, 1, 7, 1, 0, 0, c.caption};
    draw(machine, w);
    EXPECT_EQ(rowText(7, 9, c.right + 1), c.bottom);
    // Blanks the border row, so the next case can't pass on what this one drew.
    PRINTAT(machine, std::string(80, ' '), 7, 1, 7, 0, -1);
  }
}

TEST_F(MakewindTest, BorderOfEveryStyle) {
  struct Case {
    int style;
    std::string frame;
  } cases[] = {
      {0, "    \n    \n    \n"},  {1, "┌──┐\n│  │\n└──┘\n"},   {2, "╔══╗\n║  ║\n╚══╝\n"},
      {3, "╓──╖\n║  ║\n╙──╜\n"},  {4, "╒══╕\n│  │\n╘══╛\n"},   {5, "█▀▀█\n█  █\n█▄▄█\n"},
      {6, "┌──┐\n│  │\n└──┘\n"},  // out of range: single line
      {-1, "┌──┐\n│  │\n└──┘\n"}, {300, "┌──┐\n│  │\n└──┘\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    fillDots(machine);
    Window w{10, 10, 10, 11, c.style, 15, 1};
    draw(machine, w);
    EXPECT_EQ(text(9, 9, 11, 12), c.frame);
    EXPECT_EQ(attrs(9, 8, 11, 13), "1E 1F 1F 1F 1F 1E\n1E 1F 1F 1F 1F 1E\n1E 1F 1F 1F 1F 1E\n");
    // A style outside 0 to 5 is drawn as 1, but the caller's value must stay as it was.
    EXPECT_EQ(w.style, c.style);
  }
}

TEST_F(MakewindTest, StyleZeroIsABlankMarginThatStillTakesACaption) {
  fillDots(machine);
  Window w{5, 5, 6, 14, 0, 14, 4, 0, 0, "OK"};
  draw(machine, w);
  EXPECT_EQ(text(4, 4, 7, 15),
            "            \n"
            "            \n"
            "            \n"
            "  ► OK ◄    \n");
  // The blank margin is painted too: ten interior columns and two border cells make 12 cells of
  // 0x4E, and the dots outside stay.
  std::string row = runs({{12, 0x4E}});
  EXPECT_EQ(attrs(4, 4, 7, 15), row + row + row + row);
  EXPECT_EQ(rowText(8, 4, 15), "............");
  EXPECT_EQ(rowText(5, 3, 3), ".");
}

// Any nonzero value counts as a set flag here, not just -1, and the coordinates must survive the
// growing.
TEST_F(MakewindTest, FlagsComeBackCleared) {
  struct Case {
    int explode, shadow;
  } cases[] = {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {-1, -1}, {5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.explode) + "," + std::to_string(c.shadow));
    Window w{10, 10, 12, 20, 2, 15, 1, c.explode, c.shadow};
    draw(machine, w);
    EXPECT_EQ(w.explode, 0);
    EXPECT_EQ(w.shadow, 0);
    EXPECT_EQ(w.top, 10);
    EXPECT_EQ(w.left, 10);
    EXPECT_EQ(w.bottom, 12);
    EXPECT_EQ(w.right, 20);
  }
}

// With both flags set the growth wins and no shadow is drawn; it would have covered columns 1-2
// beside the window and row 24 up to column 76.
TEST_F(MakewindTest, ExplodingWindowEndsAsThePlainOneWithoutShadow) {
  fillDots(machine);
  Window exploding{3, 4, 22, 77, 2, 15, 1, -1, -1};
  draw(machine, exploding);
  EXPECT_EQ(console.presents(), 12);
  EXPECT_EQ(rowText(23, 1, 2), "..");  // where a shadow would stand
  EXPECT_EQ(rowText(24, 1, 76), std::string(76, '.'));

  // A second machine with the same dots draws the window at once, so the whole screens can be
  // compared and leftovers of earlier frames would show.
  ScriptedConsole plainConsole;
  Machine plain(plainConsole, false);
  fillDots(plain);
  Window still{3, 4, 22, 77, 2, 15, 1, 0, 0};
  draw(plain, still);
  EXPECT_EQ(plainConsole.presents(), 0);
  ScreenBuffer got, want;
  SAVESCRN(machine, got, 0, -1);
  SAVESCRN(plain, want, 0, -1);
  EXPECT_EQ(got, want);
}

// A frame adds up to three columns and one row on each side, so the count is the larger of h / 3
// rounded up and v, and at least 1. Here h and v are half the interior's extent, rounded down:
// columns 4-77 give 36 and rows 3-22 give 9, so 12 frames.
TEST_F(MakewindTest, ExplodingFrameCount) {
  struct Case {
    int top, left, bottom, right, frames;
  } cases[] = {
      {3, 4, 22, 77, 12},  // h 36, v 9
      {10, 10, 10, 10, 1},
      {10, 10, 20, 11, 5},  // v dominates
      {10, 10, 11, 18, 2},  // h 4: two column steps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.top) + "-" + std::to_string(c.bottom) + "," +
                 std::to_string(c.left) + "-" + std::to_string(c.right));
    ScriptedConsole counting;
    Machine m(counting, false);
    Window w{c.top, c.left, c.bottom, c.right, 1, 7, 0, -1};
    draw(m, w);
    EXPECT_EQ(counting.presents(), c.frames);
  }
}

// The second step would reach columns 9-21 but stops at the interior's own 10-20, which puts the
// last frame's corners in columns 9 and 21.
TEST(MakewindAnimation, FirstFrameIsAlreadyOneStepLargerThanTheCentre) {
  RecordingConsole console;
  Machine machine(console, false);
  // Interior rows 10-12, columns 10-20: the centre is (11, 15), one step gives 10-12, 12-18.
  Window w{10, 10, 12, 20, 1, 7, 0, -1};
  draw(machine, w);
  // Must stop the test on failure, as the lambda below indexes the frames unchecked.
  ASSERT_EQ(console.frames.size(), 2u);
  auto charAt = [&](int frame, int row, int column) {
    return console.frames[frame][((row - 1) * 80 + column - 1) * 2];
  };
  EXPECT_EQ(charAt(0, 9, 11), 0xDA);
  EXPECT_EQ(charAt(0, 13, 19), 0xD9);
  EXPECT_EQ(charAt(0, 9, 9), ' ');
  EXPECT_EQ(charAt(1, 9, 9), 0xDA);
  EXPECT_EQ(charAt(1, 13, 21), 0xD9);
}

// Blink travels as 16 in the foreground, and the attribute is the sum background * 16 +
// foreground. 0x8F splits into 31 and 0, giving 0x1F; 0xFE splits into 30 and 7, giving 112 + 30 =
// 0x8E. Joining the parts with a bitwise or would lose the carry.
TEST_F(MakewindTest, ForegroundIsNotMaskedIntoTheAttribute) {
  struct Case {
    int attribute;  // split into the window colours
    int window;
  } cases[] = {
      {0x1F, 0x1F},
      {0x8F, 0x1F},  // blinking white on black: background raised to blue
      {0xF0, 0x80},  // blinking black on grey: background 0, blink bit set
      {0xFE, 0x8E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    int fg = 0, bg = 0;
    SPLITCLR(c.attribute, fg, bg);
    Window w{10, 10, 10, 10, 1, fg, bg};
    draw(machine, w);
    EXPECT_EQ(attrAt(9, 9), c.window);
    EXPECT_EQ(attrAt(10, 10), c.window);
    EXPECT_EQ(attrAt(11, 11), c.window);
  }
}
