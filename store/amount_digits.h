#pragma once
// The decimal digits of amounts: the fewest that read back as the same double, and the 15
// significant digits that a spreadsheet keeps of it.
#include <cstdint>

// A positive finite magnitude as d.ddd x 10^exponent, the fewest digits that read back as it.
struct ShortestDigits {
  char digits[17] = {};
  int count = 0;
  int exponent = 0;
};
ShortestDigits shortestDigits(double magnitude);
// Whether a magnitude is a whole number below 2^53, and which: its integer digits are then the
// shortest. Inline, as it is asked of every amount written.
inline bool smallWhole(double magnitude, std::uint64_t& whole) {
  if (!(magnitude < 0x1p53)) return false;
  whole = static_cast<std::uint64_t>(magnitude);
  return static_cast<double>(whole) == magnitude;
}

// An amount rounded to 15 significant digits, as a spreadsheet holds it: 0 and -0 alike, every
// NaN alike, the infinities as themselves.
struct FifteenDigits {
  enum Kind : std::uint8_t { kZero, kFinite, kInfinite, kNaN };
  std::uint64_t mantissa = 0;  // 15 digits, 10^14 to 10^15 - 1, for a finite amount
  std::int32_t exponent = 0;
  Kind kind = kZero;
  bool negative = false;
  bool operator==(const FifteenDigits&) const = default;
};
// The shortest digits rounded half up to 15.
FifteenDigits fifteenDigits(double x);
// The same, of a finite nonzero amount whose shortest digits are known, or of such a whole
// number of `count` digits.
FifteenDigits fifteenDigitsOf(const ShortestDigits& digits, bool negative);
FifteenDigits fifteenDigitsOfWhole(std::uint64_t whole, int count, bool negative);

// Whether a spreadsheet could have read the stored amount and written the cell: the two are
// alike at 15 significant digits, whether it rounded the exact value or its shortest digits.
bool sameInASpreadsheet(double cell, double stored);
