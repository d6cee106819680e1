// Which cells of a row keep the stored amount: those a spreadsheet cannot have meant to change.
#include "commands/kept_amount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>

#include "store/amount_digits.h"
#include "store/taxrecord.h"

namespace {

// Pairs at the edges of each rule, where a shortcut for amounts far apart must not reach.
TEST(KeptAmountTest, KeepsWhatOnlyRoundingOrLastPlacesChanged) {
  const double denormal = 4.9406564584124654e-324;
  const std::tuple<double, double, bool> cases[] = {
      {1.000000000000045, 1.0000000000000549, true},  // alike at 15 digits, far as they go
      {1.00000000000004, 1.00000000000006, false},
      {9.99999999999995, 9.999999999999951, true},
      {123456789012346, 123456789012345.5, true},
      {std::nextafter(0.3, 1.0), 0.3, true},
      {0.3 + 4 * 5.551115123125783e-17, 0.3, true},  // four units in the last place
      {2 * denormal, denormal, true},
      {7 * denormal, denormal, false},  // seven units, and unlike at 15 digits
      {1e-300, 0, false},
      {12345.5, 0, false},
      {-2.5, 2.5, false},
      {INFINITY, 1.7976931348623157e308, false},
  };
  for (const auto& [cell, stored, kept] : cases)
    EXPECT_EQ(keptAmount(kAmountCount - 1, cell, stored) == stored, kept) << cell << " " << stored;
}

// Amounts of every size a little apart, from a unit in the last place to well past 15 digits:
// none that a spreadsheet could have rounded is given up.
TEST(KeptAmountTest, NoAmountAlikeAtFifteenDigitsIsChanged) {
  std::mt19937_64 random(25);
  std::uniform_real_distribution<double> exponent(-320, 300), apart(-15.5, -13);
  for (int i = 0; i < 200000; ++i) {
    const double stored = std::pow(10.0, exponent(random)) * (i % 2 ? 1 : -1);
    const double cell = stored * (1 + (i % 3 - 1) * std::pow(10.0, apart(random)));
    const bool kept = keptAmount(kAmountCount - 1, cell, stored) == stored;
    ASSERT_TRUE(kept || !sameInASpreadsheet(cell, stored)) << cell << " " << stored;
  }
}

}  // namespace
