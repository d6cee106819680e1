/*
 * Drives the tax table editor with scripted keys and checks the record, the screen cells, the
 * cursor and the sounds it leaves. A test prepares app.CurrentRecord, gives run a key list that
 * ends in Esc or F10, and then reads the results. Fields are counted along the walk: 1 is the
 * description, 2 to 5 the header amounts, 6 and 7 the first bracket's tax and percent, then three
 * fields for each further bracket up to 34. The record carries over between two edits in one test.
 */
#include "app/edittaxtable.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "app/entryform.h"
#include "tests/support/app_fixture.h"
#include "tests/support/case_name.h"

namespace k = key;

class EditTaxTableTest : public AppTest {
 protected:
  EditTaxTableTest() {
    // Enter checks the description against the table number: table 3 refuses SINGLE but takes AB
    // SINGLE. A refused text would hold toField in field 1, and later checks would look at the
    // wrong field.
    app.TableNumber = 3;
    setDescription("AB SINGLE");
  }
  EditOutcome run(const std::vector<KeyCode>& keys) {
    DrawEntryForm(app);
    ShowTaxTable(app);
    console.addKeys(keys);
    return EditTaxTable(app);
  }
  // Enter from field 1 up to field n.
  static std::vector<KeyCode> toField(int n, std::vector<KeyCode> then = {}) {
    // The edit starts in field 1, so toField(6) presses Enter five times. n must be at least 1,
    // because n - 1 is the size of the vector.
    std::vector<KeyCode> keys(n - 1, k::kEnter);
    keys.insert(keys.end(), then.begin(), then.end());
    return keys;
  }
  // The field being edited when the last key was read, as (row, column) 1-based.
  std::pair<int, int> fieldAtLastKey() const {
    // This is the cursor and not the field's first column, so typing moves it: after 42 in field 2
    // it stands at column 49, two past 47. At least one key must have been read for back() to have
    // an entry.
    const auto& c = console.cursors().back();
    return {c.row + 1, c.column + 1};
  }
  std::string description() const {
    const auto& d = app.CurrentRecord.Description;
    return std::string(d.begin(), d.end());
  }
};

struct UpCase {
  int from;
  std::pair<int, int> target;
};

void PrintTo(const UpCase& c, std::ostream* os) { *os << "field " << c.from; }

class UpTargets : public EditTaxTableTest, public ::testing::WithParamInterface<UpCase> {};

TEST_P(UpTargets, UpGoesToThePreviousField) {
  EXPECT_EQ(run(toField(GetParam().from, {k::kUp, k::kEsc})), EditOutcome::Escape);
  EXPECT_EQ(fieldAtLastKey(), GetParam().target);
}

// Field 1 has none before it, so Up stays at 8,18. Field 6 goes back to the last header amount,
// field 8 to the percent of the row above.
INSTANTIATE_TEST_SUITE_P(Fields, UpTargets,
                         ::testing::Values(UpCase{1, {8, 18}}, UpCase{2, {8, 18}},
                                           UpCase{6, {8, 68}}, UpCase{8, {12, 54}},
                                           UpCase{34, {21, 40}}),
                         CaseName());

TEST_F(EditTaxTableTest, NextKeysWalkForwardAndWrapToTheDescription) {
  EXPECT_EQ(run(toField(34, {k::kEnter, k::kEsc})), EditOutcome::Escape);
  EXPECT_EQ(fieldAtLastKey(), std::make_pair(8, 18));
  console.clearEvents();
  // Each round starts a new edit, which begins in the description again wherever the last one
  // ended; one press must then lead to field 2 at 6,47.
  for (KeyCode next : {k::kShiftTab, k::kPgUp, k::kDown, k::kTab, 10, 7, 1, k::F(1), k::F(9)}) {
    console.addKeys({next, k::kEsc});
    EXPECT_EQ(EditTaxTable(app), EditOutcome::Escape);
    EXPECT_EQ(fieldAtLastKey(), std::make_pair(6, 47)) << next;
  }
}

// Fields 2 to 5 edit amount(field - 2) and fields from 6 on amount(field - 1): the first bracket's
// lower bound has no field, so index 4 is passed over. Field 34 thus edits amount 33.
struct EndCase {
  int field;
  KeyCode key;
  EditOutcome outcome;
  int amount;  // -1 for none
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << "field " << c.field << " key " << c.key; }

class EndKeys : public EditTaxTableTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndKeys, TypedNumberIsStoredWithoutWriteBack) {
  const EndCase& c = GetParam();
  EXPECT_EQ(run(toField(c.field, {k::kCtrlHome, '4', '2', c.key})), c.outcome);
  EXPECT_EQ(app.CurrentRecord.amount(c.amount), 42.0);
  auto [row, column] = fieldAtLastKey();
  // column is the cursor's, just behind the typed digits. Written back through the picture they
  // would read 42.00 and have attribute 0x1F.
  EXPECT_EQ(rowText(row, column - 2, column - 1), "42") << "still the edit text";
  EXPECT_EQ(attrAt(row, column - 1), 0x71) << "still the edit attribute";
}

INSTANTIATE_TEST_SUITE_P(Fields, EndKeys,
                         ::testing::Values(EndCase{2, k::F(10), EditOutcome::Save, 0},
                                           EndCase{6, k::kEsc, EditOutcome::Escape, 5},
                                           EndCase{8, k::F(10), EditOutcome::Save, 7},
                                           EndCase{34, k::kEsc, EditOutcome::Escape, 33}),
                         CaseName());

TEST_F(EditTaxTableTest, AmountIsWrittenBackThroughItsPicture) {
  app.CurrentRecord.HeaderAmount1 = 1234.5;
  // Esc in field 2 leaves the edit text standing, left-aligned. The second run leaves the field by
  // Enter, and then the picture puts 1234.50 right-aligned into the eight columns.
  run({k::kEnter, k::kEsc});
  EXPECT_EQ(rowText(6, 47, 54), "1234.5  ") << "edit text of the next field's wait";
  console.clearEvents();
  run({k::kEnter, k::kEnter, k::kEsc});
  EXPECT_EQ(rowText(6, 47, 54), " 1234.50");
  EXPECT_EQ(attrAt(6, 47), 0x1F);
}

TEST_F(EditTaxTableTest, EditedLowerBoundShowsTwice) {
  // Field 11 is the third bracket's lower bound: five fields of description and header, two of the
  // first bracket and three of the second come before it. The bound appears in its own row 14 at
  // columns 9 and 68, and as the upper limit in row 13.
  run(toField(11, {k::kCtrlHome, '2', '5', '0', '0', k::kEnter, k::kEsc}));
  EXPECT_EQ(app.CurrentRecord.Brackets[2].LowerBound, 2500.0);
  EXPECT_EQ(rowText(14, 9, 17), "  2500.00");
  EXPECT_EQ(rowText(13, 24, 32), "  2500.00");
  EXPECT_EQ(rowText(14, 68, 76), "  2500.00");
}

TEST_F(EditTaxTableTest, FixedFirstLowerBoundAfterTheHeader) {
  app.TableNumber = 1;  // takes a description of zero bytes
  std::fill(app.CurrentRecord.Description.begin(), app.CurrentRecord.Description.end(), 0);
  run(toField(6, {k::kEsc}));
  EXPECT_EQ(rowText(12, 9, 17), "     0.01");
  // These are the bits of 0.01 rounded to single precision and widened again. The double 0.01 is
  // 0x3F847AE147AE147B, so a comparison with the literal 0.01 would fail.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(app.CurrentRecord.Brackets[0].LowerBound),
            0x3F847AE140000000u);
}

TEST_F(EditTaxTableTest, SavedBeforeTheHeaderIsPassedKeepsTheLowerBound) {
  app.CurrentRecord.Brackets[0].LowerBound = 0;
  // F10 in field 5, the last of the header, ends the edit before the fixed 0.01 is set, so the
  // stored 0 stays.
  run(toField(5, {k::F(10)}));
  EXPECT_EQ(app.CurrentRecord.Brackets[0].LowerBound, 0.0);
}

// A refused text is stored in capitals as well; accepted decides only where the walk goes and
// whether there is a sound.
struct DescriptionCase {
  int table;
  const char* typed;  // over a cleared field
  bool accepted;
  const char* stored;
};

void PrintTo(const DescriptionCase& c, std::ostream* os) {
  *os << "table " << c.table << " " << c.typed;
}

class Descriptions : public EditTaxTableTest,
                     public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(Descriptions, RuleDecidesWhetherTheWalkGoesOn) {
  const DescriptionCase& c = GetParam();
  app.TableNumber = c.table;
  // Ctrl-Home blanks the field first. Without it SINGLE typed over AB SINGLE would read SINGLEGLE.
  std::vector<KeyCode> keys{k::kCtrlHome};
  for (const char* p = c.typed; *p; ++p) keys.push_back(static_cast<unsigned char>(*p));
  keys.push_back(k::kEnter);
  keys.push_back(k::kEsc);
  run(keys);
  // stored may have at most 15 characters, or the unsigned subtraction wraps. SINGLE is filled up
  // with nine blanks.
  EXPECT_EQ(description(), std::string(c.stored) + std::string(15 - strlen(c.stored), ' '));
  EXPECT_EQ(fieldAtLastKey(), c.accepted ? std::make_pair(6, 47) : std::make_pair(8, 18));
  EXPECT_EQ(console.cues(), c.accepted ? 0 : 1);
  if (!c.accepted) {
    ASSERT_EQ(console.events().back().tones.size(), 1u);
    EXPECT_EQ(console.events().back().tones[0].frequency, 100);
    EXPECT_EQ(console.events().back().tones[0].ticks, 4);
  } else {
    EXPECT_EQ(rowText(8, 18, 32), description()) << "shown in capitals";
    EXPECT_EQ(attrAt(8, 18), 0x1F);
  }
}

// PART TIME is refused for table 5 and taken for table 1, so the answer depends on the table
// number as well as on the text.
INSTANTIATE_TEST_SUITE_P(Rule, Descriptions,
                         ::testing::Values(DescriptionCase{3, "ab single", true, "AB SINGLE"},
                                           DescriptionCase{3, "SINGLE", false, "SINGLE"},
                                           DescriptionCase{3, "XX ALLOWANCE", true, "XX ALLOWANCE"},
                                           DescriptionCase{4, "01 married j", true, "01 MARRIED J"},
                                           DescriptionCase{5, "PART TIME", false, "PART TIME"},
                                           DescriptionCase{1, "PART TIME", true, "PART TIME"},
                                           DescriptionCase{2, "anything", true, "ANYTHING"}),
                         CaseName());

TEST_F(EditTaxTableTest, SaveSkipsTheRule) {
  app.TableNumber = 5;
  EXPECT_EQ(run({k::kCtrlHome, 'p', 'a', 'r', 't', k::F(10)}), EditOutcome::Save);
  EXPECT_EQ(description(), "PART           ");
  EXPECT_EQ(console.cues(), 0);
}

TEST_F(EditTaxTableTest, RejectedTextIsEditedAgainInCapitals) {
  app.TableNumber = 5;
  // End goes behind the last character, so column 20 is 18 plus two letters: the refused text came
  // back as PT and not as an empty field.
  run({k::kCtrlHome, 'p', 't', k::kEnter, k::kEnd, k::kEsc});
  EXPECT_EQ(rowText(8, 18, 19), "PT");
  EXPECT_EQ(fieldAtLastKey(), std::make_pair(8, 20));
}

TEST_F(EditTaxTableTest, NewTableZeroBytesStayWhereNotTypedOver) {
  app.CurrentRecord = TaxTableRecord{};
  app.TableNumber = 4;
  // Without Ctrl-Home the field starts as 15 zero bytes; the seven typed characters replace the
  // first seven, and the other eight stay zero instead of turning into blanks.
  run({'a', 'b', 'c', ' ', 'a', 'l', 'l', k::kEnter, k::kEsc});
  EXPECT_EQ(description(), std::string("ABC ALL") + std::string(8, '\0'));
}

struct PassThroughCase {
  int field;
  double stored;
  const char* shown;  // after the field is left
};

void PrintTo(const PassThroughCase& c, std::ostream* os) {
  *os << "field " << c.field << (std::signbit(c.stored) ? " negative " : " ") << c.shown;
}

class PassThrough : public EditTaxTableTest,
                    public ::testing::WithParamInterface<PassThroughCase> {};

TEST_P(PassThrough, UntouchedFieldKeepsItsAmountBitForBit) {
  const PassThroughCase& c = GetParam();
  // A reference into the record, so after run it shows what the edit left there.
  double& amount = app.CurrentRecord.amount(c.field == 2 ? 0 : 5);
  amount = c.stored;
  run(toField(c.field, {k::kEnter, k::kEsc}));
  // The bits are compared because -0.0 == 0.0 holds and would hide a lost sign.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(amount), std::bit_cast<std::uint64_t>(c.stored));
  int column = c.field == 2 ? 47 : 40;
  // The range is as long as the expected text, since an overflowing value runs past its field: the
  // 14 characters of the longest case fill columns 40 to 53.
  EXPECT_EQ(rowText(c.field == 2 ? 6 : 12, column, column + strlen(c.shown) - 1), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Values, PassThrough,
                         ::testing::Values(PassThroughCase{2, -5.0, "   -5.00"},
                                           PassThroughCase{2, 0.123456789, "    0.12"},
                                           PassThroughCase{6, 12345678901.0, "% 12345.68D+06"},
                                           PassThroughCase{2, -0.0, "    0.00"}),
                         CaseName());

struct RetypeCase {
  // Becomes part of the test's name, so it takes letters and digits only and must be unique in the
  // suite.
  const char* name;
  int field;  // 2 (8 wide) or 6 (9 wide)
  double stored;
  std::vector<KeyCode> keys;  // in the field, before Enter
  double expected;
};

void PrintTo(const RetypeCase& c, std::ostream* os) { *os << c.name; }

class Retyped : public EditTaxTableTest, public ::testing::WithParamInterface<RetypeCase> {};

// A field counts as typed in once a key typed or deleted, even when its text reads as it was
// filled; moving keys alone leave the stored amount as it is.
TEST_P(Retyped, TypedTextCountsWhateverItReads) {
  const RetypeCase& c = GetParam();
  double& amount = app.CurrentRecord.amount(c.field == 2 ? 0 : 5);
  amount = c.stored;
  std::vector<KeyCode> keys = toField(c.field, c.keys);
  keys.insert(keys.end(), {k::kEnter, k::kEsc});
  run(keys);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(amount), std::bit_cast<std::uint64_t>(c.expected));
}

const double kNan = std::bit_cast<double>(std::uint64_t{0x7FF8000000000001});
// The edit text has no sign: -5 is edited as 5, so typing that same 5 stores +5, while moving
// through keeps -5. 0.123456789 is edited as .1234567, cut to eight columns, and typing the point
// over itself stores the cut number.
INSTANTIATE_TEST_SUITE_P(
    Keys, Retyped,
    ::testing::Values(
        RetypeCase{"MinusFiveBlankedAndRetyped", 2, -5.0, {k::kCtrlHome, '5'}, 5.0},
        RetypeCase{"MinusFiveOverwrittenWithItsDigit", 2, -5.0, {'5'}, 5.0},
        RetypeCase{"MinusFiveDeletedAndRetyped", 2, -5.0, {k::kDel, '5'}, 5.0},
        RetypeCase{"MinusFiveMovedThrough", 2, -5.0, {k::kEnd, k::kLeft, k::kHome, k::kIns}, -5.0},
        RetypeCase{"NanRetypedAsZero", 2, kNan, {k::kCtrlHome, '0'}, 0.0},
        RetypeCase{"LongValueRetypedAsShown",
                   6,
                   12345678901.0,
                   {k::kCtrlHome, '1', '2', '3', '4', '5', '6', '7', '8', '9'},
                   123456789.0},
        RetypeCase{"CutValueTypedOverItsPoint", 2, 0.123456789, {'.'}, 0.1234567}),
    [](const auto& info) { return info.param.name; });

TEST_F(EditTaxTableTest, ChangedTextIsReadBack) {
  app.CurrentRecord.HeaderAmount1 = -5;
  run({k::kEnter, k::kEnd, '0', k::kEnter, k::kEsc});
  EXPECT_EQ(app.CurrentRecord.HeaderAmount1, 50.0);
}

TEST_F(EditTaxTableTest, LongTypedAmountOverflowsItsField) {
  // Eight digits fill the eight columns of the edit, but the picture adds .00 and needs eleven, so
  // a % goes in front and the text runs on to column 58.
  run({k::kEnter, k::kCtrlHome, '1', '2', '3', '4', '5', '6', '7', '8', k::kEnter, k::kEsc});
  EXPECT_EQ(app.CurrentRecord.HeaderAmount1, 12345678.0);
  EXPECT_EQ(rowText(6, 47, 58), "%12345678.00");
}

struct LeftoverCase {
  const char* name;
  std::function<void(TaxTableRecord&)> stored;
  std::vector<KeyCode> keys;          // from the description on, before ESC
  std::array<int, 3> editedAtTheEnd;  // row, column and width of the field ESC is pressed in
};

void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }

class NothingLeftBehind : public EditTaxTableTest,
                          public ::testing::WithParamInterface<LeftoverCase> {};

// Whatever a value's text covered, a shorter text, a longer one or a shifted row, is drawn
// again: the form then shows what a fresh drawing of the table shows.
TEST_P(NothingLeftBehind, FormShowsWhatAFreshDrawingShows) {
  const LeftoverCase& c = GetParam();
  c.stored(app.CurrentRecord);
  std::vector<KeyCode> keys = c.keys;
  keys.push_back(k::kEsc);
  run(keys);
  // The field where Esc was pressed still shows its edit text, which a fresh drawing does not, so
  // its place is handed to the comparison.
  EXPECT_EQ(differencesFromAFreshForm(c.editedAtTheEnd), "");
}

const double kHuge = 1e20;
// These keys replace a field's text and leave it by Enter, so the walk then stands one field
// further on.
std::vector<KeyCode> typedIn(std::vector<KeyCode> text) {
  text.insert(text.begin(), k::kCtrlHome);
  text.push_back(k::kEnter);
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NothingLeftBehind,
    ::testing::Values(LeftoverCase{"NanPassedThrough",
                                   [](TaxTableRecord& r) { r.HeaderAmount1 = std::nan(""); },
                                   {k::kEnter, k::kEnter},
                                   {6, 68, 8}},
                      LeftoverCase{"InfinityPassedThroughInABracket",
                                   [](TaxTableRecord& r) { r.Brackets[1].BaseTax = -INFINITY; },
                                   std::vector<KeyCode>(9, k::kEnter),
                                   {13, 54, 8}},
                      LeftoverCase{
                          "OverflowTypedThenSetBackToOne",
                          [](TaxTableRecord&) {},
                          [] {
                            // 12345678 overflows field 3 and Enter leads to field 4; Up goes back,
                            // and the 1 is far shorter. The columns that only the long text
                            // covered must be drawn again.
                            std::vector<KeyCode> keys{k::kEnter, k::kEnter};
                            for (KeyCode key : typedIn({'1', '2', '3', '4', '5', '6', '7', '8'}))
                              keys.push_back(key);
                            keys.push_back(k::kUp);
                            for (KeyCode key : typedIn({'1'})) keys.push_back(key);
                            return keys;
                          }(),
                          {8, 47, 8}},
                      LeftoverCase{"StoredOverflowToColumn80Retyped",
                                   [](TaxTableRecord& r) { r.HeaderAmount2 = 123456789; },
                                   [] {
                                     // %123456789.00 has 13 characters, so from column 68 it
                                     // reaches column 80 and covers the frame at 78.
                                     std::vector<KeyCode> keys{k::kEnter, k::kEnter};
                                     for (KeyCode key : typedIn({'5'})) keys.push_back(key);
                                     return keys;
                                   }(),
                                   {8, 47, 8}},
                      LeftoverCase{"BracketRowPastColumn80Shortened",
                                   [](TaxTableRecord& r) {
                                     r.Brackets[9] = {kHuge, kHuge, kHuge};
                                   },
                                   [] {
                                     // 31 Enters reach field 32, the tenth bracket's lower bound,
                                     // the first of three overflowing values in that row.
                                     std::vector<KeyCode> keys(31, k::kEnter);
                                     for (KeyCode key : typedIn({'5'})) keys.push_back(key);
                                     return keys;
                                   }(),
                                   {21, 40, 9}},
                      LeftoverCase{"FieldOfAShiftedRowRetyped",
                                   [](TaxTableRecord& r) { r.Brackets[2].LowerBound = kHuge; },
                                   [] {
                                     // Eleven Enters reach field 12, the third bracket's tax,
                                     // which stands behind the huge lower bound in the same row.
                                     std::vector<KeyCode> keys(11, k::kEnter);
                                     for (KeyCode key : typedIn({'7'})) keys.push_back(key);
                                     return keys;
                                   }(),
                                   {14, 54, 8}}),
    [](const auto& info) { return info.param.name; });
