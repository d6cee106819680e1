/*
 * Shows a framed list and lets the user pick an item. POPLIST sizes and places the window, has
 * MAKEWIND draw the frame, and then calls handleKeys until Enter or Esc closes the list. All steps
 * share one ListState, whose choice refers to the caller's own variable, so each move is visible
 * there at once. Moves may set a view that runs past the ends of the list; drawList trims it
 * before drawing.
 */
#include "screen/poplist.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/amount/amount_text.h"
#include "platform/pc/keycode.h"
#include "platform/pc/machine.h"
#include "screen/makewind.h"
#include "screen/printat.h"

namespace {

constexpr char kLine = '\xC4';
constexpr char kEnter = '\r';
constexpr char kEsc = '\x1B';
const std::string kUpMark = " \x1E ";
const std::string kDownMark = " \x1F ";
// As wide as the two arrows, so that it overwrites either of them completely.
const std::string kNoMark(3, kLine);

struct Anchor {
  int row, column;
};
// The middle of the screen, then the four quarters clockwise from the upper left.
constexpr std::array<Anchor, 5> kAnchors{{{12, 40}, {7, 20}, {7, 60}, {18, 60}, {18, 20}}};

// The nearest whole number, a half to the even neighbour as the default rounding mode does:
// adding and taking away 2^52 leaves no fraction bits. Done by hand, so that paytable needs no
// maths library at run time.
double nearestWhole(double x) {
  constexpr double kNoFraction = 4503599627370496.0;  // 2^52
  if (!(std::fabs(x) < kNoFraction)) return x;        // whole already, or not a number
  // The sum has no room for a fraction, so the addition itself rounds: 2.5 gives 2 and 3.5 gives
  // 4.
  const double whole = (std::fabs(x) + kNoFraction) - kNoFraction;
  return std::copysign(whole, x);
}

int roundHalfEven(double x) { return static_cast<int>(nearestWhole(x)); }

// Working values of one open list.
struct ListState {
  Machine& machine;
  std::span<const std::string> items;
  int itemCount;
  int visibleRows;
  int soundFactor;
  int normalAttribute;
  int barAttribute;
  int& choice;
  int top = 0, left = 0, bottom = 0, right = 0;
  int firstShown = 1, lastShown = 1;
  std::string typedDigits{};
};

void wrongKeyTones(const ListState& s) {
  int f = s.soundFactor;
  s.machine.sound({{1000 * f, 1.0 * f}, {500 * f, 1.0 * f}});
}

void edgeClick(const ListState& s) {
  int f = s.soundFactor;
  s.machine.sound({{40 * f, 0.04 * f}});
}

int listWidthOf(const std::string& title, std::span<const std::string> items, int itemCount) {
  int width = static_cast<int>(title.size());
  // Items count from 1, so the span must hold itemCount + 1 entries.
  for (int i = 1; i <= itemCount; ++i) width = std::max(width, static_cast<int>(items[i].size()));
  return width;
}

void place(ListState& s, const std::string& position, int listWidth) {
  if (position.find(':') != std::string::npos) {
    std::string tail = position.size() < 2 ? position : position.substr(position.size() - 2);
    // The two characters before the colon give the row of the border, hence the 1 added for the
    // heading: "05:10" gives top 6, left 10.
    s.top = roundHalfEven(TEXTNUM(position.substr(0, 2))) + 1;
    s.left = roundHalfEven(TEXTNUM(tail));
  } else {
    double n = nearestWhole(TEXTNUM(position));
    // Anything but 0 to 4, including a value that is not a number, falls back to the middle.
    const Anchor& a = kAnchors[n >= 0 && n <= 4 ? static_cast<int>(n) : 0];
    // Heading and rule count towards the height. Ten rows at the middle give 12 - 6 + 0.5 = 6.5,
    // rounded to 6, so bottom is 17.
    s.top = roundHalfEven(a.row - (s.visibleRows + 2) / 2.0 + 0.5);
    s.left = roundHalfEven(a.column - listWidth / 2.0 + 0.5);
  }
  s.bottom = s.top + s.visibleRows + 1;
  s.right = s.left + listWidth - 1;
}

std::string centredHeading(const std::string& title, int listWidth) {
  // Half to even makes the split uneven at times: 4 spare blanks put 2 on the left, but 2 spare
  // blanks put none there.
  int k = roundHalfEven((listWidth - static_cast<int>(title.size())) / 2.0 - 0.5);
  std::string heading(listWidth, ' ');
  heading.replace(k, title.size(), title);
  return heading;
}

void drawList(ListState& s) {
  s.firstShown = std::max(s.firstShown, 1);
  s.lastShown = std::min(s.lastShown, s.itemCount);
  // Counts rows up from the bottom one. With items 1 to 10 shown and choice 3 it is 7, which is
  // the row of item 3; the bar is drawn over the plain text.
  int offset = std::max(0, std::min(s.lastShown - s.choice, s.visibleRows - 1));
  for (int item = s.firstShown; item <= s.lastShown; ++item)
    printAt(s.machine, s.items[item], s.top + 2 + item - s.firstShown, s.left, s.normalAttribute);
  // After typed digits the choice may lie outside the view; the bar then stands at the nearer end.
  printAt(s.machine, s.items[s.choice], s.bottom - offset, s.left, s.barAttribute);

  int mark = roundHalfEven(s.left + (s.right - s.left) / 2.0 - 1);
  if (s.firstShown > 1) printAt(s.machine, kUpMark, s.top + 1, mark, s.normalAttribute);
  if (s.itemCount > s.lastShown)
    printAt(s.machine, kDownMark, s.bottom + 1, mark, s.normalAttribute);
  // Comes after the arrows, so a choice at either end of the list removes its arrow whatever the
  // view shows.
  if (s.choice == 1) printAt(s.machine, kNoMark, s.top + 1, mark, s.normalAttribute);
  if (s.choice == s.itemCount) printAt(s.machine, kNoMark, s.bottom + 1, mark, s.normalAttribute);
}

void showFrom(ListState& s, int first) {
  s.firstShown = first;
  s.lastShown = first + s.visibleRows - 1;
}

// Keeps the choice on an item; a move past either end clicks.
void keepChoiceOnItems(ListState& s) {
  if (s.choice >= 1 && s.choice <= s.itemCount) return;
  edgeClick(s);
  s.choice = std::clamp(s.choice, 1, s.itemCount);
}

// Moves the choice for the movement key of this code; false when the code is none of them.
bool move(ListState& s, int code) {
  int& choice = s.choice;
  // The key constants of extended keys are negative, while the code passed in is the plain byte,
  // hence the minus signs.
  switch (code) {
    case -key::kDown:
      ++choice;
      keepChoiceOnItems(s);
      if (choice > s.lastShown) showFrom(s, s.firstShown + 1);
      return true;
    case -key::kUp:
      --choice;
      keepChoiceOnItems(s);
      if (choice < s.firstShown) showFrom(s, s.firstShown - 1);
      return true;
    case -key::kPgUp:
      choice -= s.visibleRows;
      keepChoiceOnItems(s);
      showFrom(s, std::max(s.firstShown - s.visibleRows, 1));
      return true;
    case -key::kPgDn:
      choice += s.visibleRows;
      keepChoiceOnItems(s);
      // The second value starts the last full page: with 25 items and 10 rows, a view from 11
      // moves to 16, not 21.
      showFrom(s, std::min(s.firstShown + s.visibleRows, s.itemCount - s.visibleRows + 1));
      return true;
    case -key::kHome:
      choice = 1;
      showFrom(s, 1);
      return true;
    case -key::kEnd:
      choice = s.itemCount;
      showFrom(s, s.itemCount - s.visibleRows + 1);
      return true;
    default:
      return false;
  }
}

// Handles keys until one ends the handling; true when that key closes the list.
bool handleKeys(ListState& s) {
  for (;;) {
    std::string key = s.machine.inkey();
    char last = key.back();
    bool single = key.size() == 1;
    if (single && last == kEnter) return true;
    if (single && last == kEsc) {
      s.choice = 0;
      return true;
    }
    if (single && last >= '0' && last <= '9') {
      // Digits build up one number: 1 then 2 chooses item 1, then item 12. The bar stays where it
      // is until a movement key redraws the list, but Enter already takes the choice.
      s.typedDigits += last;
      double typed = TEXTNUM(s.typedDigits);
      // With 12 items, 1 then 5 makes 15: the tones sound, the choice goes back to 1, and the
      // return lets the caller drop the digits.
      if (typed <= s.itemCount) {
        s.choice = static_cast<int>(typed);
        continue;
      }
      wrongKeyTones(s);
      s.choice = 1;
      return false;
    }
    // Only the last character counts, so the capital letters of the same codes move too.
    if (move(s, static_cast<unsigned char>(last))) {
      drawList(s);
      return false;
    }
    wrongKeyTones(s);
  }
}

}  // namespace

void POPLIST(Machine& machine, std::string& title, int& visibleRows, int& itemCount,
             std::span<const std::string> items, int& normalFg, int& normalBg, int& titleFg,
             int& titleBg, std::string& position, int& shadow, int& choice, std::string& caption,
             int& style, int& SoundFactor) {
  if (visibleRows > itemCount) visibleRows = itemCount;
  int listWidth = listWidthOf(title, items, itemCount);
  ListState s{machine,
              items,
              itemCount,
              visibleRows,
              SoundFactor,
              (normalBg & 7) * 16 + normalFg,
              (normalFg & 7) * 16 + normalBg,
              choice};
  place(s, position, listWidth);

  int explode = 0;
  MAKEWIND(machine, s.top, s.left, s.bottom, s.right, style, normalFg, normalBg, explode, shadow,
           caption);
  // The list is at least as wide as the title, so a difference means a shorter title, which is
  // padded to cover the whole heading row.
  if (static_cast<int>(title.size()) != listWidth) title = centredHeading(title, listWidth);
  printAt(machine, title, s.top, s.left, (titleBg & 7) * 16 + titleFg);
  printAt(machine, std::string(listWidth, kLine), s.top + 1, s.left, s.normalAttribute);

  // The value passed in is not used; the list opens on its first item.
  choice = 1;
  showFrom(s, 1);
  drawList(s);
  do {
    // A movement key ends a number, so the next digit starts a new one.
    s.typedDigits.clear();
  } while (!handleKeys(s));
}
