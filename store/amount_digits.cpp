#include "store/amount_digits.h"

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

FifteenDigits special(double x) {
  if (x == 0) return {};
  if (std::isnan(x)) return {0, 0, FifteenDigits::kNaN, false};
  if (std::isinf(x)) return {0, 0, FifteenDigits::kInfinite, x < 0};
  return {0, 0, FifteenDigits::kFinite, false};
}

}  // namespace

ShortestDigits shortestDigits(double magnitude) {
  // A whole number below 2^53, as most amounts are, is its own shortest text: any text of fewer
  // digits is another whole number, at least 1 away, where the doubles lie at most 1 apart. So
  // its integer conversion gives the same digits as the floating one, and faster.
  if (magnitude < 0x1p53 && magnitude == std::floor(magnitude)) {
    ShortestDigits s;
    const char* end =
        std::to_chars(s.digits, s.digits + sizeof s.digits, static_cast<std::uint64_t>(magnitude))
            .ptr;
    s.count = static_cast<int>(end - s.digits);
    s.exponent = s.count - 1;
    while (s.count > 1 && s.digits[s.count - 1] == '0') --s.count;
    return s;
  }
  char text[32];
  const char* end =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
  return digitsOfScientific(text, end);
}

FifteenDigits fifteenDigits(double x) {
  FifteenDigits f = special(x);
  if (f.kind != FifteenDigits::kFinite) return f;
  return keptOf(shortestDigits(std::fabs(x)), std::signbit(x));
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
