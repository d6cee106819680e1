// --calc: the withholding of a wage at the edges of the brackets, to the cent, computed in
// decimal as on paper.
#include "commands/calc.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// The sample's table 3: seven brackets in use.
TaxTableRecord singleTable() {
  TaxTableRecord r;
  // Lower bound, base tax and percent. Each base tax is what the bracket below yields at this
  // bound: 960 + 15% of (41050 - 12250) = 5280. Wages on either side of an edge therefore differ
  // by no jump, and changing one number means recomputing the later base taxes.
  const double brackets[7][3] = {
      {kFirstLowerBound, 0, 0}, {2650, 0, 10},         {12250, 960, 15},      {41050, 5280, 25},
      {84200, 16067.5, 28},     {173900, 41183.5, 33}, {375700, 107777.5, 35}};
  // The last three brackets keep the record's defaults, which count as unused.
  for (int b = 0; b < 7; ++b) r.Brackets[b] = {brackets[b][0], brackets[b][1], brackets[b][2]};
  return r;
}

// Dereferences the result unchecked, so the text must be a valid number.
Decimal decimal(const char* text) { return *Decimal::fromText(text); }

struct CalcCase {
  const char* wage;
  const char* tax;
  int bracket;
};

TEST(CalcTest, UsesTheBracketTheWageIsOverAndNotOverTheNext) {
  // 50000 is over 41050, so its tax is 5280 + 25% of 8950 = 7517.50. A wage equal to a bound still
  // belongs to the bracket below, and one equal to the first bound is in bracket 0, with no tax.
  // The cent at 41050.01 moves the bracket to 4 but adds only 0.0025, which rounds away.
  const CalcCase cases[] = {
      {"50000", "7517.50", 4},    {"41050", "5280.00", 3},
      {"41050.01", "5280.00", 4}, {"41054", "5281.00", 4},
      {"375700", "107777.50", 6}, {"475700", "142777.50", 7},
      {"2650", "0.00", 1},        {"2650.5", "0.05", 2},
      {"0.01", "0.00", 1},        {"0.009999999776482582", "0.00", 0},
      {"0", "0.00", 0},           {"4.105e4", "5280.00", 3},
  };
  for (const CalcCase& c : cases) {
    const Withholding w = withholding(singleTable(), decimal(c.wage));
    EXPECT_EQ(w.tax, c.tax) << c.wage;
    EXPECT_EQ(w.bracket, c.bracket) << c.wage;
  }
}

TEST(CalcTest, AllTenBracketsInUseAndABracketOfItsOwn) {
  TaxTableRecord full;
  for (int b = 0; b < 10; ++b) full.Brackets[b] = {b == 0 ? kFirstLowerBound : 1000.0 * b, 0, 1};
  EXPECT_EQ(bracketsInUse(full), 10);
  EXPECT_EQ(withholding(full, decimal("1000000")).bracket, 10);

  TaxTableRecord flat;
  flat.Brackets[0] = {kFirstLowerBound, 0, 3.07};
  flat.Brackets[2] = {5000, 0, 50};  // after an unused bracket: never used
  // The count stops at the first unused bracket. If the third were reached, 10000 would be taxed
  // 50% of 5000, or 2500.00, instead of 3.07% of nearly the whole wage.
  EXPECT_EQ(bracketsInUse(flat), 1);
  const Withholding w = withholding(flat, decimal("10000"));
  EXPECT_EQ(w.bracket, 1);
  EXPECT_EQ(w.tax, "307.00");
}

// Taxes that fall exactly on half a cent round up, as on paper; in doubles the difference
// 60200.02 - 60200 is 0.01999999999679858 and several of them came out a cent low.
TEST(CalcTest, HalfCentsRoundUp) {
  TaxTableRecord r;
  r.Brackets[0] = {kFirstLowerBound, 0, 0};
  r.Brackets[1] = {60200, 1000, 25};
  // 25% of 0.02 is 0.005, exactly half a cent, giving 1000.01; 60200.010 adds 0.0025 and stays at
  // 1000.00. Trailing zeros in the wage change nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"60200.02", "1000.01"},   {"60200.06", "1000.02"}, {"60200.1", "1000.03"},
      {"60200.14", "1000.04"},   {"60200.18", "1000.05"}, {"60200.22", "1000.06"},
      {"60200.26", "1000.07"},   {"60200.3", "1000.08"},  {"60200.010", "1000.00"},
      {"60200.0200", "1000.01"},
  };
  for (const auto& [wage, tax] : cases) EXPECT_EQ(withholding(r, decimal(wage)).tax, tax) << wage;
}

TEST(CalcTest, ANonFiniteAmountInTheBracketIsAnError) {
  // Messages count brackets from 1, so index 3 is bracket 4, the one 50000 falls in. The lower
  // bound of bracket 3 matters as well, although that bracket does not supply the tax.
  const std::pair<std::function<void(TaxTableRecord&)>, std::string> cases[] = {
      {[](TaxTableRecord& r) { r.Brackets[3].BaseTax = NAN; },
       "bracket 4: the base tax is not a number"},
      {[](TaxTableRecord& r) { r.Brackets[3].Percent = -INFINITY; },
       "bracket 4: the percent is infinite"},
      {[](TaxTableRecord& r) { r.Brackets[2].LowerBound = NAN; },
       "bracket 3: the lower bound is not a number"},
  };
  for (const auto& [change, message] : cases) {
    TaxTableRecord r = singleTable();
    change(r);
    try {
      withholding(r, decimal("50000"));
      FAIL() << message;
    } catch (const CommandError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
  // Amounts of other brackets do not matter.
  TaxTableRecord r = singleTable();
  r.Brackets[6].BaseTax = NAN;
  EXPECT_EQ(withholding(r, decimal("50000")).tax, "7517.50");
}

TEST(CalcTest, AWageIsANumberOfAtMost15DigitsBeforeThePoint) {
  // Blanks around the number are accepted. Doubles near this size are 0.125 apart and could not
  // hold the .99, so the wage must stay decimal: the exact tax ends in .4965 and rounds to .50.
  EXPECT_EQ(withholding(singleTable(), annualWage(" 999999999999999.99 ")).tax,
            "349999999976282.50");
  // The minus sign alone is enough to refuse a wage, even for -0.
  const std::pair<const char*, const char*> refused[] = {
      {"1e300", "has more than 15 digits before the point, more than any wage the form holds"},
      {"1000000000000000",
       "has more than 15 digits before the point, more than any wage the "
       "form holds"},
      {"-5", "is not an annual wage"},
      {"-0", "is not an annual wage"},
      {"inf", "is not an annual wage"},
      {"1,000", "is not an annual wage"},
  };
  for (const auto& [text, reason] : refused) {
    try {
      annualWage(text);
      FAIL() << text;
    } catch (const CommandError& error) {
      EXPECT_EQ(error.what(), "--calc: \"" + std::string(text) + "\" " + reason);
    }
  }
}

TEST(DecimalTest, ComputesExactlyAndRoundsAHalfAwayFromZero) {
  EXPECT_EQ((decimal("60200.02") - decimal("60200")).centsText(), "0.02");
  EXPECT_EQ((decimal("0.1") + decimal("0.2")).centsText(), "0.30");
  EXPECT_EQ((decimal("0.005")).centsText(), "0.01");
  EXPECT_EQ((decimal("0.00499999")).centsText(), "0.00");
  EXPECT_EQ((decimal("-0.005")).centsText(), "-0.01");
  // A negative amount that rounds to nothing loses its sign here, whereas the centsText for
  // doubles, tested below, keeps it as -0.00.
  EXPECT_EQ((decimal("-0.004")).centsText(), "0.00");
  EXPECT_EQ((decimal("99.995")).centsText(), "100.00");
  EXPECT_EQ((decimal("2.5e-3") * decimal("4")).centsText(), "0.01");
  // A percent is applied by multiplying and shifting two decimal places, which needs no division
  // that could round.
  EXPECT_EQ((decimal("12") * decimal("25").hundredths()).centsText(), "3.00");
  EXPECT_EQ(Decimal::fromAmount(kFirstLowerBound).centsText(), "0.01");
  EXPECT_EQ(Decimal::fromAmount(5e-324).centsText(), "0.00");
  // The stored bound is slightly less than 0.01, so a wage of one cent counts as over it and lands
  // in bracket 1.
  EXPECT_EQ(compare(decimal("0.01"), Decimal::fromAmount(kFirstLowerBound)), 1);
  EXPECT_EQ(compare(decimal("1e2"), decimal("100.000")), 0);
  EXPECT_EQ(compare(decimal("-3"), decimal("2")), -1);
}

TEST(CalcTest, CentsOfACheckRoundAsTheFormRoundsThem) {
  // The double 2.675 lies just below its decimal text, yet it must give 2.68, so rounding its
  // exact binary value would fail. 1e15 comes out without decimals, and non-finite values become
  // words.
  const std::pair<double, const char*> cases[] = {{0.125, "0.13"},
                                                  {2.675, "2.68"},
                                                  {-0.004, "-0.00"},
                                                  {1234567.891, "1234567.89"},
                                                  {1e15, "1000000000000000"},
                                                  {NAN, "nan"},
                                                  {-INFINITY, "-inf"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(centsText(value), text) << value;
}

}  // namespace
