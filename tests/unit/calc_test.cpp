// --calc: the withholding of a wage at the edges of the brackets, to the cent.
#include "commands/calc.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace {

const double kFirstLowerBound = std::bit_cast<double>(std::uint64_t{0x3F847AE140000000});

// The sample's table 3: seven brackets in use.
TaxTableRecord singleTable() {
  TaxTableRecord r;
  const double brackets[7][3] = {
      {kFirstLowerBound, 0, 0}, {2650, 0, 10},         {12250, 960, 15},      {41050, 5280, 25},
      {84200, 16067.5, 28},     {173900, 41183.5, 33}, {375700, 107777.5, 35}};
  for (int b = 0; b < 7; ++b) r.Brackets[b] = {brackets[b][0], brackets[b][1], brackets[b][2]};
  return r;
}

struct CalcCase {
  double wage;
  const char* tax;
  int bracket;
};

TEST(CalcTest, UsesTheBracketTheWageIsOverAndNotOverTheNext) {
  const CalcCase cases[] = {
      {50000, "7517.50", 4},    {41050, "5280.00", 3},
      {41050.01, "5280.00", 4}, {41054, "5281.00", 4},
      {375700, "107777.50", 6}, {475700, "142777.50", 7},
      {2650, "0.00", 1},        {2650.5, "0.05", 2},
      {0.01, "0.00", 1},        {kFirstLowerBound, "0.00", 0},
      {0, "0.00", 0},
  };
  for (const CalcCase& c : cases) {
    const Withholding w = withholding(singleTable(), c.wage);
    EXPECT_EQ(centsText(w.tax), c.tax) << c.wage;
    EXPECT_EQ(w.bracket, c.bracket) << c.wage;
  }
}

TEST(CalcTest, AllTenBracketsInUseAndABracketOfItsOwn) {
  TaxTableRecord full;
  for (int b = 0; b < 10; ++b) full.Brackets[b] = {b == 0 ? kFirstLowerBound : 1000.0 * b, 0, 1};
  EXPECT_EQ(bracketsInUse(full), 10);
  EXPECT_EQ(withholding(full, 1e6).bracket, 10);

  TaxTableRecord flat;
  flat.Brackets[0] = {kFirstLowerBound, 0, 3.07};
  flat.Brackets[2] = {5000, 0, 50};  // after an unused bracket: never used
  EXPECT_EQ(bracketsInUse(flat), 1);
  const Withholding w = withholding(flat, 10000);
  EXPECT_EQ(w.bracket, 1);
  EXPECT_EQ(centsText(w.tax), "307.00");
}

TEST(CalcTest, CentsRoundAsTheFormRoundsThem) {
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
