#include "commands/kept_amount.h"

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

}  // namespace

bool readsAsOneCent(double cell) { return std::fabs(cell - 0.01) <= 1e-9; }

double keptAmount(int amount, double cell, double stored) {
  if (sameBits(cell, stored)) return stored;
  if (sameInASpreadsheet(cell, stored) || withinLastPlaces(cell, stored)) return stored;
  if (amount == kFirstLowerBoundAmount && readsAsOneCent(cell)) return kFirstLowerBound;
  return cell;
}
