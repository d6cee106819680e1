// --check: a finding for each way a table can be wrong, each naming the table and the bracket,
// and none on a sound table.
#include "commands/check.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <functional>

#include "tests/support/builders.h"
#include "tests/support/case_name.h"

namespace {

// Three brackets of 10, 20 and 30 per cent over 0.01, 1000 and 2000.
TaxTableRecord soundTable() {
  TaxTableRecord r = taxRecord("01 SINGLE");
  r.HeaderAmount1 = 4300;
  // Each base tax continues the bracket below it: 10 per cent of 1000 - 0.01 is 99.999, which
  // passes for 100, and 100 plus 20 per cent of 1000 is 300. A case changes one value of this
  // table, so a second finding is a consequence of that same change.
  r.Brackets[0] = {kFirstLowerBound, 0, 10};
  r.Brackets[1] = {1000, 100, 20};
  r.Brackets[2] = {2000, 300, 30};
  return r;
}

struct CheckCase {
  const char* what;
  // The number matters as much as the record: the description rule starts at table 3, so PART TIME
  // is a finding there and none for table 2.
  int table;
  std::function<void(TaxTableRecord&)> change;
  // Compared whole and in order, so an extra finding fails the case as a lost one does; empty
  // means a sound table.
  std::vector<std::string> findings;  // after "table N "DESCRIPTION": "
};

// GoogleTest finds this overload by argument lookup and names the case in its messages instead of
// dumping the struct's bytes.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.what; }

const CheckCase kCases[] = {
    {"sound", 3, [](TaxTableRecord&) {}, {}},
    {"a bound that does not rise",
     3,
     [](TaxTableRecord& r) { r.Brackets[2].LowerBound = 1000; },
     {"bracket 3: the lower bound 1000 does not rise above bracket 2's 1000",
      "bracket 3: the base tax 300 does not continue bracket 2: 100.00 expected"}},
    {"a bracket after an unused one",
     3,
     [](TaxTableRecord& r) {
       // Index 3 stays 0, which makes bracket 4 the unused one. Continuing bracket 3 would give
       // 300 + 900 = 1200 here, yet 900 brings no finding of its own: the gap is all that is
       // reported.
       r.Brackets[4] = {5000, 900, 40};
     },
     {"bracket 5: the lower bound 5000 comes after the unused bracket 4 (lower bound 0), so the "
      "bracket is never used"}},
    {"first bound not the form's",
     3,
     [](TaxTableRecord& r) { r.Brackets[0].LowerBound = 0.01; },
     {"bracket 1: the lower bound is 0.01, not the form's fixed 0.009999999776482582 (0.01 in "
      "single precision)"}},
    // Within 0.01 + 20/100 of the continuation: what rounding both bounds to whole units explains.
    {"base tax a dollar off",
     3,
     [](TaxTableRecord& r) { r.Brackets[2].BaseTax = 301; },
     {"bracket 3: the base tax 301 does not continue bracket 2: 300.00 expected"}},
    {"base tax just past the rounding",
     3,
     [](TaxTableRecord& r) { r.Brackets[2].BaseTax = 299.78; },
     {"bracket 3: the base tax 299.78 does not continue bracket 2: 300.00 expected"}},
    {"base tax off by the rounding",
     3,
     [](TaxTableRecord& r) { r.Brackets[2].BaseTax = 300.21; },
     {}},
    {"base tax a cent off", 3, [](TaxTableRecord& r) { r.Brackets[2].BaseTax = 299.99; }, {}},
    {"percent above 100",
     3,
     [](TaxTableRecord& r) { r.Brackets[2].Percent = 150; },
     {"bracket 3: the percent 150 is outside 0 to 100"}},
    {"negative percent",
     3,
     [](TaxTableRecord& r) { r.Brackets[1].Percent = -5; },
     {"bracket 2: the percent -5 is outside 0 to 100",
      "bracket 3: the base tax 300 does not continue bracket 2: 50.00 expected"}},
    {"negative header amount",
     3,
     [](TaxTableRecord& r) { r.HeaderAmount2 = -1; },
     {"Field 2: the amount -1 is negative"}},
    {"NaN base tax",
     3,
     [](TaxTableRecord& r) { r.Brackets[1].BaseTax = NAN; },
     {"bracket 2: the base tax nan is not a number"}},
    {"infinite bound",
     3,
     [](TaxTableRecord& r) { r.Brackets[2].LowerBound = -INFINITY; },
     {"bracket 3: the lower bound -inf is infinite"}},
    {"description refused",
     3,
     [](TaxTableRecord& r) { r.Description = descriptionOf("PART TIME"); },
     {"the form refuses this description from table 3 on: SINGLE, MARRIED or ALL must stand "
      "from its 4th character"}},
    {"any description for table 2",
     2,
     [](TaxTableRecord& r) { r.Description = descriptionOf("PART TIME"); },
     {}},
};

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, FindsWhatIsWrongInWords) {
  const CheckCase& c = GetParam();
  TaxTableRecord record = soundTable();
  c.change(record);
  std::string description(record.Description.begin(), record.Description.end());
  // Takes off the padding, which the findings do not quote. For an all-blank description the
  // search gives npos, and npos + 1 is 0, so everything is erased.
  description.erase(description.find_last_not_of(' ') + 1);
  const std::string prefix = "table " + std::to_string(c.table) + " \"" + description + "\": ";
  std::vector<std::string> expected;
  for (const std::string& f : c.findings) expected.push_back(prefix + f);
  EXPECT_EQ(checkTable(c.table, record), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckTest, ::testing::ValuesIn(kCases), CaseName());

// A schedule as published: lower bounds rounded to whole units, the base taxes computed from the
// unrounded bounds, so each differs from the continuation of the rounded ones by a few cents.
TEST(CheckScheduleTest, BoundsRoundedToWholeUnitsPass) {
  TaxTableRecord r = taxRecord("01 SINGLE");
  const double exact[] = {0, 6000.4, 17725.6, 53675.3, 115075.45, 213600.5};
  const double percents[] = {0, 10, 12, 22, 24, 32};
  double baseTax = 0;
  for (int b = 0; b < 6; ++b) {
    // Bracket 3 starts at (17725.6 - 6000.4) x 10 per cent = 1172.52, while the rounded bounds
    // give 11726 x 10 per cent = 1172.60: 0.08 apart, which must pass.
    if (b > 0) baseTax += (exact[b] - exact[b - 1]) * percents[b - 1] / 100;
    r.Brackets[b] = {b == 0 ? kFirstLowerBound : std::round(exact[b]),
                     std::round(baseTax * 100) / 100, percents[b]};
  }
  EXPECT_EQ(checkTable(3, r), std::vector<std::string>{});
  // A base tax 1.00 off is still found, and so is the next one that continues it.
  r.Brackets[4].BaseTax += 1;
  // A bracket is measured against the base tax stated in the one below, not a recomputed one.
  // Raising bracket 5 therefore raises what is expected of bracket 6 as well, and two findings
  // come from one change.
  const std::vector<std::string> found = checkTable(3, r);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NE(found[0].find("bracket 5: the base tax"), std::string::npos);
  EXPECT_NE(found[1].find("bracket 6: the base tax"), std::string::npos);
}

TEST(CheckNameTest, ShowsTheDescriptionAsTheScreenDoes) {
  TaxTableRecord record = soundTable();
  // Elements after these eleven are zero and must not show in the quoted name, while 0x01 and 0xDB
  // must come out as their code page 437 glyphs.
  record.Description = {'0', '1', ' ', 'S', 'I', 'N', 'G', 'L', 'E', 0x01, 0xDB};
  // The name is seen only in a finding, so the record needs one fault.
  record.HeaderAmount1 = -2;
  EXPECT_EQ(checkTable(4, record),
            std::vector<std::string>{
                "table 4 \"01 SINGLE\u263A\u2588\": Field 1: the amount -2 is negative"});
}

}  // namespace
