#include "commands/kept_amount.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "store/amount_digits.h"
#include "store/taxrecord.h"

namespace {

bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The doubles in order as integers, -0 and 0 as one: each step to the next double is 1, across
// 0 too.
std::int64_t ordered(double x) {
  const auto bits = std::bit_cast<std::int64_t>(x);
  return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
}

bool withinLastPlaces(double cell, double stored) {
  if (!std::isfinite(cell) || !std::isfinite(stored)) return false;
  const std::int64_t a = ordered(cell), b = ordered(stored);
  // Subtracted unsigned: the steps between two doubles may pass the signed range.
  const std::uint64_t steps = a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                                    : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
  return steps <= static_cast<std::uint64_t>(kNoiseUlps);
}

// Further apart than 2e-13 of the larger, two amounts cannot be alike at 15 significant digits
// (a rounding to them moves an amount by at most 5e-14 of it, its shortest digits by at most
// half a unit in its last place, which 1e-300 covers for the smallest), nor a few units in the
// last place apart: a cell really changed, the common case, needs neither test.
bool farApart(double cell, double stored) {
  if (!std::isfinite(cell) || !std::isfinite(stored)) return false;
  return std::fabs(cell - stored) > 2e-13 * std::max(std::fabs(cell), std::fabs(stored)) + 1e-300;
}

}  // namespace

bool readsAsOneCent(double cell) { return std::fabs(cell - 0.01) <= 1e-9; }

double keptAmount(int amount, double cell, double stored) {
  if (sameBits(cell, stored)) return stored;
  if (!farApart(cell, stored) &&
      (sameInASpreadsheet(cell, stored) || withinLastPlaces(cell, stored)))
    return stored;
  if (amount == kFirstLowerBoundAmount && readsAsOneCent(cell)) return kFirstLowerBound;
  return cell;
}
