/*
 * Exercises EDITLINE by feeding it scripted keys and then checking the returned exit index, the
 * edited buffer, the screen cells and what the console recorded. Keys are queued before the call,
 * and the edit consumes them until one ends it, so a script without an ending key runs dry and
 * throws. The console keeps one cursor entry per key awaited, which lets tests see position and
 * shape between keys. Two parameterized suites cover editing keys and exit keys, and single tests
 * cover colours, cursor restoring and edge cases.
 */
#include "screen/editline.h"

#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/scripted_console.h"

namespace k = key;

namespace {
// Capitals only: a lower-case letter, a digit or even a space typed into the field rings the bell
// instead of being stored.
const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Counted from 1, as EDITLINE takes them, whereas the recorded cursor positions count from 0.
constexpr int kRow = 10, kColumn = 20;
}  // namespace

class EditlineTest : public ScreenTest {
 protected:
  // Runs one edit of buffer; the last key given must end it.
  int edit(std::string& buffer, std::vector<KeyCode> keys, int exitKeys = 20, int attribute = 7,
           const std::string& allowed = kLetters) {
    console.addKeys(keys);
    return EDITLINE(machine, allowed, buffer, kRow, kColumn, attribute, 0, exitKeys);
  }
  // The cursor index while the last key was awaited.
  int lastIndex() const { return console.cursors().back().column - (kColumn - 1); }
};

struct EditCase {
  const char* name;
  std::string before;
  std::vector<KeyCode> keys;  // Enter is appended
  std::string after;
  int index;
  int bells;
  bool edited;  // a key typed or deleted
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditlineKeys : public EditlineTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditlineKeys, EditsBufferAndCursor) {
  const EditCase& c = GetParam();
  std::string buffer = c.before;
  std::vector<KeyCode> keys = c.keys;
  keys.push_back(k::kEnter);
  console.addKeys(keys);
  // Starts as the opposite of the expected value, so the check fails if EDITLINE leaves the flag
  // unwritten.
  bool edited = !c.edited;
  EXPECT_EQ(EDITLINE(machine, kLetters, buffer, kRow, kColumn, 7, 0, 20, edited), 1);
  EXPECT_EQ(edited, c.edited);
  EXPECT_EQ(buffer, c.after);
  EXPECT_EQ(lastIndex(), c.index);
  EXPECT_EQ(console.bells(), c.bells);
  EXPECT_EQ(rowBytes(kRow, kColumn, kColumn + buffer.size() - 1), c.after) << "field on screen";
}

const KeyCode X = 'X';
// In TypePastEnd five letters fill the field and leave the index at 5; the sixth finds no cell and
// rings the bell. Insertion needs a blank at the end to push out, so "AB   " becomes "XAB  " while
// "ABCDE" refuses. CtrlBackspaceInside blanks the cells left of index 2 without shifting the rest
// or moving the cursor. The edited flag follows the key, not the text: retyping A over A sets it,
// and so does Ctrl-End at the end, but Del there does not.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditlineKeys,
    ::testing::Values(
        EditCase{"EnterFirst", "AB   ", {}, "AB   ", 0, 0, false},
        EditCase{"FillField", "     ", {'V', 'W', X, 'Y', 'Z'}, "VWXYZ", 5, 0, true},
        EditCase{"TypePastEnd", "     ", {'V', 'W', X, 'Y', 'Z', 'Q'}, "VWXYZ", 5, 1, true},
        EditCase{"InsertFullRefused", "ABCDE", {k::kIns, X}, "ABCDE", 0, 1, false},
        EditCase{"InsertShifts", "AB   ", {k::kIns, X}, "XAB  ", 1, 0, true},
        EditCase{"BackspaceAtStart", "ABCDE", {k::kBackspace}, "ABCDE", 0, 0, false},
        EditCase{"LeftAtStart", "ABCDE", {k::kLeft}, "ABCDE", 0, 1, false},
        EditCase{"RightAtEnd", "ABCDE", {k::kEnd, k::kRight}, "ABCDE", 5, 1, false},
        EditCase{"EndAllBlank", "     ", {k::kEnd}, "     ", 0, 0, false},
        EditCase{"EndAfterText", "AB   ", {k::kEnd}, "AB   ", 2, 0, false},
        EditCase{"EndFull", "ABCDE", {k::kEnd}, "ABCDE", 5, 0, false},
        EditCase{"HomeAfterEnd", "ABCDE", {k::kEnd, k::kHome}, "ABCDE", 0, 0, false},
        EditCase{"DelPastEnd", "ABCDE", {k::kEnd, k::kDel}, "ABCDE", 5, 0, false},
        EditCase{"DelInside", "ABCDE", {k::kRight, k::kDel}, "ACDE ", 1, 0, true},
        EditCase{"BackspaceAtEnd", "ABCDE", {k::kEnd, k::kBackspace}, "ABCD ", 4, 0, true},
        EditCase{"CtrlBackspaceInside",
                 "ABCDE",
                 {k::kRight, k::kRight, k::kCtrlBackspace},
                 "   DE",
                 2,
                 0,
                 true},
        EditCase{"CtrlBackspaceAtEnd", "ABCDE", {k::kEnd, k::kCtrlBackspace}, "     ", 5, 0, true},
        EditCase{"CtrlEnd", "ABCDE", {k::kRight, k::kRight, k::kCtrlEnd}, "AB   ", 2, 0, true},
        EditCase{"CtrlHome", "ABCDE", {k::kEnd, k::kCtrlHome}, "     ", 0, 0, true},
        EditCase{"NotAllowed", "     ", {'a', '1', ' '}, "     ", 0, 3, false},
        EditCase{
            "UnknownKeys", "ABCDE", {3, 200, k::kUnmapped, k::ShiftF(1)}, "ABCDE", 0, 4, false},
        EditCase{"RetypeSameCharacter", "ABCDE", {'A'}, "ABCDE", 1, 0, true},
        EditCase{"CtrlEndAtEnd", "ABCDE", {k::kEnd, k::kCtrlEnd}, "ABCDE", 5, 0, true},
        EditCase{
            "MovesOnly", "ABCDE", {k::kIns, k::kRight, k::kHome, k::kIns}, "ABCDE", 0, 0, false},
        EditCase{"OverwriteMiddle", "ABCDE", {k::kRight, X}, "AXCDE", 2, 0, true}),
    [](const auto& info) { return info.param.name; });

struct ExitCase {
  int exitKeys;
  std::vector<KeyCode> keys;
  int result;
  int bells;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
  *os << "count " << c.exitKeys << " result " << c.result;
}

class EditlineExits : public EditlineTest, public ::testing::WithParamInterface<ExitCase> {};

// An empty key queue at the end shows that the edit stopped at the last key, and that earlier
// inactive keys only rang the bell.
TEST_P(EditlineExits, ActiveKeysEndTheEdit) {
  std::string buffer = "ABC";
  EXPECT_EQ(edit(buffer, GetParam().keys, GetParam().exitKeys), GetParam().result);
  EXPECT_EQ(console.bells(), GetParam().bells);
  EXPECT_EQ(console.keysLeft(), 0u);
}

// The count is the highest active index, inclusive: with 20, F10 returns 20, while Shift-F1 only
// beeps. With 1, Esc (0) and Enter (1) still work but Tab beeps. Zero or a negative count
// activates the whole table, so Alt-F10 returns 50.
INSTANTIATE_TEST_SUITE_P(
    Counts, EditlineExits,
    ::testing::Values(ExitCase{20, {k::F(10)}, 20, 0}, ExitCase{20, {k::ShiftF(1), k::kUp}, 5, 1},
                      ExitCase{20, {k::AltF(10), 7}, 9, 1}, ExitCase{20, {1}, 10, 0},
                      ExitCase{0, {k::AltF(10)}, 50, 0}, ExitCase{-3, {k::CtrlF(1)}, 31, 0},
                      ExitCase{1, {k::kTab, k::kEsc}, 0, 1}, ExitCase{1, {k::kEnter}, 1, 0}),
    CaseName());

TEST_F(EditlineTest, EveryActiveExitKeyGivesItsIndex) {
  // Runs through 50 inclusive, because index 0 is an exit key too.
  for (int index = 0; index <= 50; ++index) {
    std::string buffer = "ABC";
    EXPECT_EQ(edit(buffer, {ExitKeyTable[index]}, 50), index);
  }
}

TEST_F(EditlineTest, FieldShowsInSwappedAttribute) {
  // The high nibble moves down whole and the low nibble moves up without its top bit: 0x9E gives 9
  // below and E & 7 = 6 above, so 0x69. Bits above the byte are dropped, so 0x170 acts as 0x70.
  const std::pair<int, std::uint8_t> cases[] = {
      {7, 0x70}, {0x1F, 0x71}, {0x70, 0x07}, {0x9E, 0x69}, {0x170, 0x07}};
  for (auto [attribute, expected] : cases) {
    std::string buffer = "AB";
    edit(buffer, {k::kEnter}, 20, attribute);
    EXPECT_EQ(attrAt(kRow, kColumn), expected) << attribute;
    EXPECT_EQ(attrAt(kRow, kColumn + 1), expected) << attribute;
    EXPECT_EQ(attrAt(kRow, kColumn + 2), 0x07) << "the cell after the field is untouched";
  }
}

TEST_F(EditlineTest, CursorComesBackWhereAndAsItWas) {
  machine.setCursorPosition(0, 3, 4);
  machine.setCursorShape(0x20, 0);  // hidden
  std::string buffer = "ABC";
  // Typing moves the cursor and Ins changes its shape, so both really have to be restored.
  edit(buffer, {'X', k::kIns, k::kEnter});
  int row, column, start, end;
  machine.cursorPosition(0, row, column);
  machine.cursorShape(start, end);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(column, 4);
  EXPECT_EQ(start, 0x20);
  EXPECT_EQ(end, 0);
}

TEST_F(EditlineTest, InsTogglesColourCursorShapes) {
  std::string buffer = "ABC";
  edit(buffer, {k::kIns, k::kIns, k::kEnter});
  const auto& seen = console.cursors();
  // Each entry is taken while a key is awaited, so the effect of one key shows in the next entry:
  // the first Ins in seen[1], the second in seen[2].
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].start, 6);
  EXPECT_EQ(seen[0].end, 7);
  EXPECT_EQ(seen[1].start, 4);
  EXPECT_EQ(seen[1].end, 7);
  EXPECT_EQ(seen[2].start, 6);
}

TEST(EditlineMonochrome, InsTogglesMonochromeCursorShapes) {
  // Builds its own console and machine, since the monochrome setting is passed to the Machine
  // constructor.
  ScriptedConsole console{k::kIns, k::kEnter};
  Machine machine(console, true);
  std::string buffer = "ABC";
  EDITLINE(machine, "ABC", buffer, 1, 1, 7, 0, 20);
  ASSERT_EQ(console.cursors().size(), 2u);
  EXPECT_EQ(console.cursors()[0].start, 11);
  EXPECT_EQ(console.cursors()[0].end, 12);
  EXPECT_EQ(console.cursors()[1].start, 9);
  EXPECT_EQ(console.cursors()[1].end, 12);
}

TEST_F(EditlineTest, BytesTypingCannotMakeShowAsGlyphs) {
  // A character list keeps the leading zero byte, which would end a string literal. The allowed
  // set limits typed keys only, so these bytes survive the edit, and 0x07 is shown without ringing
  // the bell.
  std::string buffer{'\0', '\x07', '\x0D', '\xFF'};
  edit(buffer, {k::kEnter});
  EXPECT_EQ(rowBytes(kRow, kColumn, kColumn + 3), buffer);
  EXPECT_EQ(console.bells(), 0);
}

TEST_F(EditlineTest, FieldEndingInColumn80LeavesCursorJustPastIt) {
  std::string buffer = "  ";
  console.addKeys({'A', 'B', k::kEnter});
  EDITLINE(machine, kLetters, buffer, 5, 79, 7, 0, 20);
  EXPECT_EQ(buffer, "AB");
  // Zero-based row 4 is row 5, and column 80 is one beyond the last screen column, 79: the
  // position is not wrapped or clamped.
  EXPECT_EQ(console.cursors().back().row, 4);
  EXPECT_EQ(console.cursors().back().column, 80);
}

TEST_F(EditlineTest, RunningOutOfKeysIsAnError) {
  std::string buffer = "ABC";
  // X is stored but does not end the edit, so the next key request finds the script empty and the
  // exception passes out through EDITLINE.
  EXPECT_THROW(edit(buffer, {'X'}), ScriptExhausted);
}
