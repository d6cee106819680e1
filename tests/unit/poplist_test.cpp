/*
 * Calls POPLIST with a script of keys on the scripted console, then checks the arguments it
 * changed, the screen cells and the tones it sounded. The fixture's fields are those arguments and
 * keep their values from one call to the next, changes by POPLIST included, so a loop over cases
 * sets again what they depend on. The window is still on the screen after the call, which lets the
 * tests read it back.
 */
#include "screen/poplist.h"

#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/keycode.h"
#include "screen/printat.h"
#include "screen/savescrn.h"
#include "tests/support/screen_fixture.h"

namespace {

// These are the tones at a sound factor of 1. Factor 2 doubles frequency and ticks alike, so the
// click becomes 80:0.08.
constexpr const char* kWrongKey = "1000:1+500:1";
constexpr const char* kClick = "40:0.04";

// A table-list line: the number in four characters, then a 15-character description.
std::string entry(int n, std::string description) {
  description.resize(15, ' ');
  // Cutting to four characters keeps the descriptions in line: 1 gives " 1  " and 10 gives " 10 ".
  // A whole entry is 19 characters wide.
  return (" " + std::to_string(n) + "   ").substr(0, 4) + description;
}

void fillDots(Machine& machine) {
  for (int row = 1; row <= 25; ++row) PRINTAT(machine, std::string(80, '.'), row, 1, 0x1E, 0, -1);
}

// Gives the form in which attrs returns a row, such as "70 70 70", but without the line end, so
// that runs of different attributes can be joined.
std::string sameAttribute(int attribute, int count) {
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", attribute);
  std::string line;
  for (int i = 0; i < count; ++i) line += std::string(i ? " " : "") + hex;
  return line;
}

}  // namespace

class PoplistTest : public ScreenTest {
 protected:
  std::string title = "  Tax Table List  ";
  int visibleRows = 10;
  int itemCount = 0;
  std::vector<std::string> items;
  int normalFg = 0, normalBg = 7, titleFg = 0, titleBg = 7;  // the split of 0x70
  std::string position = "03:58";
  int shadow = 0;
  int choice = 7;
  std::string caption;
  int style = 1;
  int soundFactor = 1;

  void numberedItems(int count) {
    // Index 0 is a filler, so item n stands at items[n] and itemCount leaves the filler out.
    items = {""};
    for (int n = 1; n <= count; ++n) items.push_back(entry(n, "TABLE " + std::to_string(n)));
    itemCount = count;
  }

  void run(const std::vector<KeyCode>& keys) {
    console.addKeys(keys);
    POPLIST(machine, title, visibleRows, itemCount, items, normalFg, normalBg, titleFg, titleBg,
            position, shadow, choice, caption, style, soundFactor);
    // A key left over would mean that the list closed before the script ended.
    EXPECT_EQ(console.keysLeft(), 0u);
  }

  // The tone cues sounded, each as frequency:ticks of its tones joined by "+".
  std::string cues() const {
    std::ostringstream out;
    for (const auto& event : console.events()) {
      if (event.kind != ScriptedConsole::Event::kCue) continue;
      if (out.tellp() > 0) out << ", ";
      for (std::size_t i = 0; i < event.tones.size(); ++i)
        out << (i ? "+" : "") << event.tones[i].frequency << ':' << event.tones[i].ticks;
    }
    return out.str();
  }
};

TEST_F(PoplistTest, SystemCallWithTwoTables) {
  items = {"", entry(1, "SINGLE"), entry(2, "MARRIED"), entry(3, "-> Add a Table ")};
  itemCount = 3;
  fillDots(machine);
  run({key::kEnter});
  // Ten rows were asked for, but there are three items, and the smaller number is written back.
  // The 7 that went in as choice has no effect: the bar starts on item 1.
  EXPECT_EQ(visibleRows, 3);
  EXPECT_EQ(choice, 1);
  EXPECT_EQ(title, "  Tax Table List   ");
  EXPECT_EQ(itemCount, 3);
  EXPECT_EQ(position, "03:58");
  // In 03:58 the row is that of the upper frame line but the column is the first one inside the
  // frame, so the frame itself starts at column 57.
  EXPECT_EQ(text(2, 55, 10, 79),
            ".........................\n"
            "..┌───────────────────┐..\n"
            "..│  Tax Table List   │..\n"
            "..│───────────────────│..\n"
            "..│ 1  SINGLE         │..\n"
            "..│ 2  MARRIED        │..\n"
            "..│ 3  -> Add a Table │..\n"
            "..└───────────────────┘..\n"
            ".........................\n");
  std::string window =
      sameAttribute(0x1E, 2) + " " + sameAttribute(0x70, 21) + " " + sameAttribute(0x1E, 2) + "\n";
  // The bar covers the 19 inner cells with 0x07, the colours of 0x70 exchanged, and spares the
  // frame sides.
  std::string bar = sameAttribute(0x1E, 2) + " 70 " + sameAttribute(0x07, 19) + " 70 " +
                    sameAttribute(0x1E, 2) + "\n";
  std::string dots = sameAttribute(0x1E, 25) + "\n";
  EXPECT_EQ(attrs(2, 55, 10, 79),
            dots + window + window + window + bar + window + window + window + dots);
  EXPECT_EQ(cues(), "");
}

TEST_F(PoplistTest, TwelveItemsScrollWithMarks) {
  numberedItems(12);
  style = 2;  // the marks' line characters stand out against a double frame
  run({key::kEnter});
  EXPECT_EQ(text(3, 57, 16, 77),
            "╔═══════════════════╗\n"
            "║  Tax Table List   ║\n"
            "║───────────────────║\n"
            "║ 1  TABLE 1        ║\n"
            "║ 2  TABLE 2        ║\n"
            "║ 3  TABLE 3        ║\n"
            "║ 4  TABLE 4        ║\n"
            "║ 5  TABLE 5        ║\n"
            "║ 6  TABLE 6        ║\n"
            "║ 7  TABLE 7        ║\n"
            "║ 8  TABLE 8        ║\n"
            "║ 9  TABLE 9        ║\n"
            "║ 10 TABLE 10       ║\n"
            "╚════════ ▼ ════════╝\n");
  EXPECT_EQ(attrAt(6, 58), 0x07);

  // The second call starts on item 1 again and draws over the first window. End brings items 3 to
  // 12 into view, so the lower mark goes and one appears in the rule under the heading.
  run({key::kEnd, key::kEnter});
  EXPECT_EQ(choice, 12);
  EXPECT_EQ(text(3, 57, 16, 77),
            "╔═══════════════════╗\n"
            "║  Tax Table List   ║\n"
            "║──────── ▲ ────────║\n"
            "║ 3  TABLE 3        ║\n"
            "║ 4  TABLE 4        ║\n"
            "║ 5  TABLE 5        ║\n"
            "║ 6  TABLE 6        ║\n"
            "║ 7  TABLE 7        ║\n"
            "║ 8  TABLE 8        ║\n"
            "║ 9  TABLE 9        ║\n"
            "║ 10 TABLE 10       ║\n"
            "║ 11 TABLE 11       ║\n"
            "║ 12 TABLE 12       ║\n"
            "╚════════───════════╝\n");
  EXPECT_EQ(attrs(14, 58, 15, 76), sameAttribute(0x70, 19) + "\n" + sameAttribute(0x07, 19) + "\n");
  // The place of the lower mark is refilled with single line characters in the window colour, even
  // in a double frame.
  EXPECT_EQ(attrs(16, 66, 16, 68), sameAttribute(0x70, 3) + "\n");
}

// PgDn takes item 1 to 11; a second one would reach 21, so it stops at 12 and clicks. The capitals
// H, P, I, Q, G and O act as Up, Down, PgUp, PgDn, Home and End, whose scan codes they equal. In
// the silent case 99 is refused, yet factor 0 leaves no tone event.
TEST_F(PoplistTest, KeysAndTheirTones) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;  // Enter follows
    int choice;
    std::string cues;
    int factor = 1;
  } cases[] = {
      {"Down", {key::kDown}, 2, ""},
      {"capital P", {'P'}, 2, ""},
      {"Up on the first", {key::kUp}, 1, kClick},
      {"capital H on the first", {'H'}, 1, kClick},
      {"Down on the last", {key::kEnd, key::kDown}, 12, kClick},
      {"PgDn", {key::kPgDn}, 11, ""},
      {"PgDn past the end", {key::kPgDn, key::kPgDn}, 12, kClick},
      {"capital Q", {'Q'}, 11, ""},
      {"PgUp past the start", {key::kDown, key::kPgUp}, 1, kClick},
      {"capital I", {key::kEnd, 'I'}, 2, ""},
      {"Home", {key::kEnd, key::kHome}, 1, ""},
      {"capital G and O", {'O', 'G'}, 1, ""},
      {"F1", {key::F(1)}, 1, kWrongKey},
      {"Left", {key::kLeft}, 1, kWrongKey},
      {"lower-case p", {'p'}, 1, kWrongKey},
      {"unmapped key", {key::kUnmapped}, 1, kWrongKey},
      {"Ctrl-Enter", {key::kCtrlEnter}, 1, kWrongKey},
      {"tones doubled", {key::kUp, key::kLeft}, 1, "80:0.08, 2000:2+1000:2", 2},
      {"silent", {key::kUp, key::kLeft, '9', '9'}, 1, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.clearEvents();
    numberedItems(12);
    // POPLIST writes this argument back, so it is set anew for each case.
    visibleRows = 10;
    soundFactor = c.factor;
    std::vector<KeyCode> keys = c.keys;
    keys.push_back(key::kEnter);
    run(keys);
    EXPECT_EQ(choice, c.choice);
    EXPECT_EQ(cues(), c.cues);
  }
}

// Both scripts end on item 12 and differ only in the Down that can go no further, so the two saved
// screens must be equal.
TEST_F(PoplistTest, EdgeMoveChangesNothingButTheClick) {
  numberedItems(12);
  run({key::kEnd, key::kEnter});
  ScreenBuffer atEnd;
  SAVESCRN(machine, atEnd, 0, -1);
  run({key::kEnd, key::kDown, key::kEnter});
  ScreenBuffer afterDown;
  SAVESCRN(machine, afterDown, 0, -1);
  EXPECT_EQ(afterDown, atEnd);
  EXPECT_EQ(choice, 12);
}

// A number above the 12 items is refused while it is typed and its digits are dropped: after 1 and
// 5, Enter takes item 1, where the bar stands. Both 0 and Esc give 0, and a leading zero is
// accepted, so 0 and 3 give 3.
TEST_F(PoplistTest, TypedNumbers) {
  struct Case {
    std::vector<KeyCode> keys;
    int choice;
    std::string cues;
  } cases[] = {
      {{'1', '2', key::kEnter}, 12, ""},
      {{'5', key::kEnter}, 5, ""},
      {{'1', '5', key::kEnter}, 1, kWrongKey},
      {{'1', '5', '3', key::kEnter}, 3, kWrongKey},  // typing starts afresh
      {{'0', key::kEnter}, 0, ""},
      {{key::kEsc}, 0, ""},
      {{'1', key::F(1), '2', key::kEnter}, 12, kWrongKey},  // a refused key keeps the digits
      {{'1', '2', key::kUp, key::kEnter}, 11, ""},          // a move starts from the number
      {{key::kDown, '0', '3', key::kEnter}, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    console.clearEvents();
    numberedItems(12);
    run(c.keys);
    EXPECT_EQ(choice, c.choice);
    EXPECT_EQ(cues(), c.cues);
  }
}

// Digits set the choice without moving the bar. In an unscrolled list item n stands in row n + 5,
// so the bar stays on item 2 in row 7 while Enter returns 12.
TEST_F(PoplistTest, TypedNumberLeavesTheBarWhereItWas) {
  numberedItems(12);
  run({key::kDown, '1', '2', key::kEnter});
  EXPECT_EQ(choice, 12);
  EXPECT_EQ(attrAt(7, 58), 0x07);
  for (int row : {6, 8, 15}) EXPECT_EQ(attrAt(row, 58), 0x70) << row;
  EXPECT_EQ(rowText(7, 58, 76), entry(2, "TABLE 2"));
}

TEST_F(PoplistTest, BarForAChoiceOutsideTheViewStandsAtTheNearerEnd) {
  numberedItems(14);
  // 13 is typed while items 1 to 10 show; Down makes it 14 and scrolls the view by one only.
  run({'1', '3', key::kDown, key::kEnter});
  EXPECT_EQ(choice, 14);
  EXPECT_EQ(rowText(6, 58, 76), entry(2, "TABLE 2"));
  // The view starts at item 2, so this row would hold item 11; the chosen item 14 is written here
  // instead, under the bar.
  EXPECT_EQ(rowText(15, 58, 76), entry(14, "TABLE 14"));
  EXPECT_EQ(attrAt(15, 58), 0x07);
  EXPECT_EQ(rowText(16, 66, 68), "───");
}

// Items are not padded when drawn. After two moves the view holds items 2 and 3, and AB replaces
// just the first two letters of LONGER in row 6. The empty title comes back as six blanks, the
// width of LONGER.
TEST_F(PoplistTest, ItemsAreWrittenAsTheyStand) {
  items = {"", "LONGER", "AB", "CD"};
  itemCount = 3;
  title = "";
  visibleRows = 2;
  run({key::kDown, key::kDown, key::kEnter});
  EXPECT_EQ(rowText(6, 58, 63), "ABNGER");
  EXPECT_EQ(rowText(7, 58, 63), "CD    ");
  EXPECT_EQ(title, "      ");
}

// AB in 5 columns gets one blank on the left and two on the right, but A in 3 gets both on the
// right. A title wider than the list is kept whole.
TEST_F(PoplistTest, HeadingCentredInTheListWidth) {
  struct Case {
    std::string title;
    int width;
    std::string heading;
  } cases[] = {
      {"ABC", 3, "ABC"},  {"AB", 3, "AB "},    {"A", 3, "A  "},
      {"AB", 5, " AB  "}, {"AB", 6, "  AB  "}, {"LONG TITLE", 4, "LONG TITLE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title + " in " + std::to_string(c.width));
    machine.clearScreen();
    title = c.title;
    items = {"", std::string(c.width, 'x')};
    itemCount = 1;
    titleFg = 15;
    titleBg = 4;
    run({key::kEnter});
    EXPECT_EQ(title, c.heading);
    EXPECT_EQ(rowText(4, 58, 57 + c.heading.size()), c.heading);
    EXPECT_EQ(attrAt(4, 58), 0x4F);
    EXPECT_EQ(attrAt(5, 58), 0x70);
  }
}

// A colon separates row and column. Without one, 1 to 4 pick the corners clockwise from the upper
// left, and the other whole numbers tried and the empty text give the middle. Halves go to the
// even number: 2.5 acts as 2 and 3.5 as 4. In the middle, widths 18, 19 and 20 start at columns
// 32, 31 and 30, so the right edge stays at column 49.
TEST_F(PoplistTest, Placement) {
  struct Case {
    std::string position;
    int rows, width;
    int top, left;  // of the interior
  } cases[] = {
      {"03:58", 10, 19, 4, 58}, {"10:05", 3, 19, 11, 5}, {" 5:12", 3, 19, 6, 12},
      {"0", 10, 19, 6, 31},     {"1", 10, 19, 2, 11},    {"2", 10, 19, 2, 51},
      {"3", 10, 19, 12, 51},    {"4", 10, 19, 12, 11},   {"5", 10, 19, 6, 31},
      {"-1", 10, 19, 6, 31},    {"", 10, 19, 6, 31},     {"2.5", 10, 19, 2, 51},
      {"3.5", 10, 19, 12, 11},  {"0", 10, 20, 6, 30},    {"0", 10, 18, 6, 32},
      {"0", 9, 19, 7, 31},      {"0", 3, 19, 10, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.position + "\" " + std::to_string(c.rows) + "x" +
                 std::to_string(c.width));
    machine.clearScreen();
    position = c.position;
    title = "T" + std::string(c.width - 1, '-');
    items.assign(c.rows + 1, std::string(c.width, 'x'));
    itemCount = c.rows;
    visibleRows = c.rows;
    run({key::kEnter});
    // Heading, rule and items take rows + 2 lines: from top 4, ten items end in row 15 and the
    // frame closes in row 16.
    int bottom = c.top + c.rows + 1, right = c.left + c.width - 1;
    EXPECT_EQ(charAt(c.top - 1, c.left - 1), 0xDA);
    EXPECT_EQ(charAt(bottom + 1, right + 1), 0xD9);
    EXPECT_EQ(charAt(c.top, c.left), 'T');
  }
}

// The mark is centred over the list. For columns 58 to 77 its first column works out at 66.5 and
// for 59 to 78 at 67.5; halves go to the even number, giving 66 and 68.
TEST_F(PoplistTest, ScrollMarkColumn) {
  struct Case {
    std::string position;
    int width;
    int mark;  // first of its three columns
  } cases[] = {{"03:58", 19, 66}, {"03:58", 20, 66}, {"03:59", 20, 68}, {"03:58", 5, 59}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position + " width " + std::to_string(c.width));
    machine.clearScreen();
    position = c.position;
    title = "";
    items.assign(4, std::string(c.width, 'x'));
    itemCount = 3;
    visibleRows = 2;
    run({key::kEnter});
    EXPECT_EQ(rowBytes(8, c.mark - 1, c.mark + 3), "\xC4 \x1F \xC4");
  }
}

TEST_F(PoplistTest, ShadowAndCaptionGoToTheWindow) {
  numberedItems(3);
  position = "05:10";
  shadow = -1;
  caption = "PICK";
  fillDots(machine);
  run({key::kEnter});
  EXPECT_EQ(shadow, 0);
  EXPECT_EQ(caption, "PICK");
  EXPECT_EQ(rowText(11, 9, 29), "└─► PICK ◄──────────┘");
  // The shadow lies one row down and two columns to the left: the window spans columns 9 to 29 and
  // ends in row 11, the shadow's lower edge spans 7 to 27 in row 12.
  EXPECT_EQ(attrs(12, 7, 12, 27), sameAttribute(0x00, 21) + "\n");
  std::string sides;
  for (int row = 6; row <= 11; ++row) sides += "00 00\n";
  EXPECT_EQ(attrs(6, 7, 11, 8), sides);
}
