/*
 * Draws a framed window, either at once or growing from its middle. MAKEWIND works out the
 * attribute and the target rectangle, then drawFrame paints a whole frame, once or for each step
 * that grow() takes. Each larger frame has a blank interior that wipes out the border of the one
 * before. The explode and shadow flags belong to the caller and are used up by the call.
 */
#include "screen/makewind.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/pc/machine.h"
#include "screen/printat.h"

namespace {

struct BorderSet {
  char topLeft, top, topRight, side, bottomLeft, bottom, bottomRight;
};

// Code page 437 border characters of the six window styles.
constexpr std::array<BorderSet, 6> kBorders{{
    {' ', ' ', ' ', ' ', ' ', ' ', ' '},
    {'\xDA', '\xC4', '\xBF', '\xB3', '\xC0', '\xC4', '\xD9'},
    {'\xC9', '\xCD', '\xBB', '\xBA', '\xC8', '\xCD', '\xBC'},
    {'\xD6', '\xC4', '\xB7', '\xBA', '\xD3', '\xC4', '\xBD'},
    {'\xD5', '\xCD', '\xB8', '\xB3', '\xD4', '\xCD', '\xBE'},
    {'\xDB', '\xDF', '\xDB', '\xDB', '\xDB', '\xDC', '\xDB'},
}};

constexpr int kFallbackStyle = 1;
// The caption mark needs its two pointers, two blanks and at least two line characters and
// the corner after it.
constexpr int kCaptionMargin = 7;

// The interior only, both ends included; the border lies one cell outside on every side.
struct Rect {
  int top, left, bottom, right;
  bool operator==(const Rect&) const = default;
};

const BorderSet& bordersOf(int style) {
  if (style < 0 || style >= static_cast<int>(kBorders.size())) style = kFallbackStyle;
  return kBorders[style];
}

std::string bottomText(const BorderSet& b, int width, const std::string& caption) {
  std::string text = b.bottomLeft + std::string(width, b.bottom) + b.bottomRight;
  // A caption that does not fit is left out, not cut. A width of 20 takes up to 13 characters: the
  // mark then fills positions 2 to 18, leaving two line characters before the corner.
  if (!caption.empty() && static_cast<int>(caption.size()) <= width - kCaptionMargin) {
    std::string mark = "\x10 " + caption + " \x11";
    text.replace(2, mark.size(), mark);
  }
  return text;
}

// A block as large as the frame, moved two columns left and one row down. It must be drawn before
// the frame, which covers all but the left and bottom edges.
void drawShadow(Machine& machine, const Rect& r, int width) {
  std::string blanks(width + 2, ' ');
  for (int row = r.top; row <= r.bottom + 2; ++row) printAt(machine, blanks, row, r.left - 3, 0);
}

void drawFrame(Machine& machine, const Rect& r, int style, int attribute, int& shadow,
               const std::string& caption) {
  const BorderSet& b = bordersOf(style);
  int width = r.right - r.left + 1;
  std::string top = b.topLeft + std::string(width, b.top) + b.topRight;
  std::string side = b.side + std::string(width, ' ') + b.side;
  std::string bottom = bottomText(b, width, caption);
  if (shadow != 0) {
    drawShadow(machine, r, width);
    shadow = 0;
  }
  printAt(machine, top, r.top - 1, r.left - 1, attribute);
  for (int row = r.top; row <= r.bottom; ++row) printAt(machine, side, row, r.left - 1, attribute);
  printAt(machine, bottom, r.bottom + 1, r.left - 1, attribute);
}

// One step of the animation: columns by up to three, rows by one, never past the target.
void grow(Rect& current, const Rect& target) {
  // An edge that has arrived gets a step of zero and waits for the others.
  current.left += std::clamp(target.left - current.left, -3, 3);
  current.right += std::clamp(target.right - current.right, -3, 3);
  current.top += std::clamp(target.top - current.top, -1, 1);
  current.bottom += std::clamp(target.bottom - current.bottom, -1, 1);
}

}  // namespace

void MAKEWIND(Machine& machine, int& topRow, int& leftCol, int& bottomRow, int& rightCol,
              int& style, int& foreground, int& background, int& explode, int& shadow,
              const std::string& caption) {
  // The foreground is added unmasked: a blinking one carries into the background bits.
  int attribute = (background & 7) * 16 + foreground;
  const Rect target{topRow, leftCol, bottomRow, rightCol};
  if (explode == 0) {
    drawFrame(machine, target, style, attribute, shadow, caption);
  } else {
    // Cleared before the loop so that no step draws a shadow.
    shadow = 0;
    int h = (rightCol - leftCol) / 2;
    int v = (bottomRow - topRow) / 2;
    // For columns 10 to 30 and rows 5 to 11 this starts at column 20, row 8. The columns then need
    // four steps (17, 14, 11, 10) and the rows three, so four frames are drawn.
    Rect current{topRow + v, leftCol + h, bottomRow - v, rightCol - h};
    // The test comes last so that a window too small to grow is still drawn once.
    do {
      grow(current, target);
      drawFrame(machine, current, style, attribute, shadow, caption);
      machine.present();
    } while (current != target);
  }
  explode = 0;
}
