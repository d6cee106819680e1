#include "store/amount_digits.h"

#include <bit>
#include <charconv>
#include <cmath>

namespace {

constexpr int kKept = 15;
constexpr std::uint64_t kPowers[] = {1,
                                     10,
                                     100,
                                     1'000,
                                     10'000,
                                     100'000,
                                     1'000'000,
                                     10'000'000,
                                     100'000'000,
                                     1'000'000'000,
                                     10'000'000'000,
                                     100'000'000'000,
                                     1'000'000'000'000,
                                     10'000'000'000'000,
                                     100'000'000'000'000,
                                     1'000'000'000'000'000};

int digitCount(std::uint64_t whole) {
  int count = 1;
  while (count < kKept + 1 && whole >= kPowers[count]) ++count;
  return count;
}

// "d.ddde-XX" as to_chars writes it.
ShortestDigits digitsOfScientific(const char* text, const char* end) {
  ShortestDigits s;
  const char* p = text;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.' && s.count < static_cast<int>(sizeof s.digits)) s.digits[s.count++] = *p;
  if (p < end) ++p;
  if (p < end && *p == '+') ++p;
  std::from_chars(p, end, s.exponent);
  return s;
}

std::uint64_t leadingValue(const ShortestDigits& s, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i)
    value = value * 10 + static_cast<std::uint64_t>(s.digits[i] - '0');
  return value;
}

// The first 15 digits, the rest rounded half up.
FifteenDigits keptOf(const ShortestDigits& s, bool negative) {
  FifteenDigits f{0, s.exponent, FifteenDigits::kFinite, negative};
  if (s.count <= kKept) {
    f.mantissa = leadingValue(s, s.count) * kPowers[kKept - s.count];
    return f;
  }
  f.mantissa = leadingValue(s, kKept) + (s.digits[kKept] >= '5' ? 1 : 0);
  if (f.mantissa == kPowers[kKept]) {
    f.mantissa = kPowers[kKept - 1];
    ++f.exponent;
  }
  return f;
}

// Whether the magnitude's shortest digits are at most 15, and then those digits as a 15-digit
// mantissa (trailing zeros kept) and the exponent of the first. Most amounts are such, and this
// spares them the general conversion.
//
// Why it holds: with 10^p exact (p <= 22) and m exact (below 2^53), m / 10^p is the correctly
// rounded m x 10^-p, so when it equals x, x is what the decimal m x 10^-p reads as. Every decimal
// of at most 15 significant digits reads back from the double it reads as (DBL_DIG is 15), so no
// other such decimal, shorter or not, reads as x: m with its trailing zeros cut is the shortest.
// And when x has such a decimal, m is it: x x 10^p lies within a few tenths of it, never 0.5.
bool fifteenDigitsExactly(double magnitude, std::uint64_t& mantissa, int& exponent) {
  static constexpr double kScales[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr int kLargestScale = 22;
  // floor(log10(2^b)); the decimal exponent is that or one more. A subnormal, whose precision
  // falls short of DBL_DIG, has b = -1023, far out of reach.
  const int binary = static_cast<int>(std::bit_cast<std::uint64_t>(magnitude) >> 52) - 1023;
  int e = (binary * 78913) >> 18;
  int p = kKept - 1 - e;
  if (p < 0 || p > kLargestScale) return false;
  double scaled = magnitude * kScales[p];
  if (scaled >= 1e15) {
    if (--p < 0) return false;
    ++e;
    scaled = magnitude * kScales[p];
  }
  // The nearest whole number, by the addition's own rounding (scaled is below 2^52).
  const auto m = static_cast<std::uint64_t>(scaled + 0x1p52 - 0x1p52);
  if (m >= kPowers[kKept] || static_cast<double>(m) / kScales[p] != magnitude) return false;
  mantissa = m;
  exponent = e;
  return true;
}

// The general conversion, of the last magnitude that needed it again: every table holds the
// first bracket's lower bound, 0.01 in single precision, which has 16 digits.
ShortestDigits generalDigits(double magnitude) {
  thread_local double last = 0;
  thread_local ShortestDigits lastDigits;
  if (magnitude == last) return lastDigits;
  char text[32];
  const char* end =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
  last = magnitude;
  lastDigits = digitsOfScientific(text, end);
  return lastDigits;
}

FifteenDigits special(double x) {
  if (x == 0) return {};
  if (std::isnan(x)) return {0, 0, FifteenDigits::kNaN, false};
  if (std::isinf(x)) return {0, 0, FifteenDigits::kInfinite, x < 0};
  return {0, 0, FifteenDigits::kFinite, false};
}

}  // namespace

FifteenDigits fifteenDigitsOfWhole(std::uint64_t whole, int count, bool negative) {
  FifteenDigits f{whole, count - 1, FifteenDigits::kFinite, negative};
  if (count <= kKept) {
    f.mantissa *= kPowers[kKept - count];
    return f;
  }
  // 16 digits: below 2^53, the 15 rounded up never reach 10^15.
  f.mantissa = whole / 10 + (whole % 10 >= 5 ? 1 : 0);
  return f;
}

ShortestDigits shortestDigits(double magnitude) {
  ShortestDigits s;
  // A whole number below 2^53, as most amounts are, is its own shortest text: any text of fewer
  // digits is another whole number, at least 1 away, where the doubles lie at most 1 apart. So
  // its integer conversion gives the same digits as the floating one, and faster.
  if (std::uint64_t whole = 0; smallWhole(magnitude, whole)) {
    s.count =
        static_cast<int>(std::to_chars(s.digits, s.digits + sizeof s.digits, whole).ptr - s.digits);
    s.exponent = s.count - 1;
  } else if (std::uint64_t mantissa = 0; fifteenDigitsExactly(magnitude, mantissa, s.exponent)) {
    std::to_chars(s.digits, s.digits + sizeof s.digits, mantissa);
    s.count = kKept;
  } else {
    return generalDigits(magnitude);
  }
  while (s.count > 1 && s.digits[s.count - 1] == '0') --s.count;
  return s;
}

FifteenDigits fifteenDigits(double x) {
  FifteenDigits f = special(x);
  if (f.kind != FifteenDigits::kFinite) return f;
  f.negative = std::signbit(x);
  const double magnitude = std::fabs(x);
  if (fifteenDigitsExactly(magnitude, f.mantissa, f.exponent)) return f;
  // Past the quick way, a whole number has 16 digits: the smaller ones all take it.
  if (std::uint64_t whole = 0; smallWhole(magnitude, whole))
    return fifteenDigitsOfWhole(whole, whole < kPowers[kKept] ? digitCount(whole) : kKept + 1,
                                f.negative);
  return keptOf(generalDigits(magnitude), f.negative);
}

FifteenDigits fifteenDigitsOf(const ShortestDigits& digits, bool negative) {
  return keptOf(digits, negative);
}

bool sameInASpreadsheet(double cell, double stored) {
  const FifteenDigits kept = fifteenDigits(cell);
  if (kept == fifteenDigits(stored)) return true;
  if (kept.kind != FifteenDigits::kFinite || !std::isfinite(stored)) return false;
  // The exact value correctly rounded, as a C library's printf rounds it.
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, std::fabs(stored),
                                  std::chars_format::scientific, kKept - 1)
                        .ptr;
  return kept == keptOf(digitsOfScientific(text, end), std::signbit(stored));
}
