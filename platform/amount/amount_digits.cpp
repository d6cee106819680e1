#include "platform/amount/amount_digits.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace amount_detail {
namespace {

constexpr int kSignificant = 16;
// Enough digits after the 16th that a tie is nearly always decided on the first try.
constexpr int kQuickPrecision = 40;
// A double's exact decimal expansion has at most 767 significant digits.
constexpr int kExactPrecision = 780;

// The significant digits of a positive finite double in scientific form, correctly rounded to
// precision + 1 digits, and the decimal exponent of the first.
struct Scientific {
  char buffer[kExactPrecision + 16];
  char digits[kExactPrecision + 1];
  int count = 0;
  int exponent = 0;
};

// The C library's exact conversion, so that paytable needs no maths library at run time.
void scientific(double magnitude, int precision, Scientific& out) {
  const int length = std::snprintf(out.buffer, sizeof out.buffer, "%.*e", precision, magnitude);
  const char* const end = out.buffer + length;
  out.count = 0;
  const char* p = out.buffer;
  for (; p < end && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') out.digits[out.count++] = *p;  // the point is the locale's
  }
  std::from_chars(p + (*(p + 1) == '+' ? 2 : 1), end, out.exponent);
}

// Digits 17 onwards read as exactly one half, as far as they were generated.
bool looksLikeTie(const Scientific& s) {
  if (s.digits[kSignificant] != '5') return false;
  for (int i = kSignificant + 1; i < s.count; ++i) {
    if (s.digits[i] != '0') return false;
  }
  return true;
}

void dropTrailingZeros(Digits& d) {
  while (d.count > 1 && d.digit[d.count - 1] == '0') {
    --d.count;
    ++d.exponent;
  }
}

}  // namespace

Digits decompose(double x) {
  Digits d;
  if (x == 0) return d;
  d.negative = std::signbit(x);
  // A rounding near the 41st digit can only mislead the half-up decision when it produced an
  // apparent exact half; then the exact expansion decides.
  Scientific s;
  scientific(std::fabs(x), kQuickPrecision, s);
  if (looksLikeTie(s)) scientific(std::fabs(x), kExactPrecision, s);

  for (int i = 0; i < kSignificant; ++i) d.digit[i] = s.digits[i];
  d.count = kSignificant;
  int firstExponent = s.exponent;
  if (s.digits[kSignificant] >= '5') {
    int i = kSignificant - 1;
    while (i >= 0 && d.digit[i] == '9') d.digit[i--] = '0';
    if (i >= 0) {
      ++d.digit[i];
    } else {
      d.digit[0] = '1';
      ++firstExponent;
    }
  }
  d.exponent = firstExponent - (kSignificant - 1);
  dropTrailingZeros(d);
  return d;
}

Digits decompose(short v) {
  Digits d;
  if (v == 0) return d;
  d.negative = v < 0;
  const int magnitude = std::abs(static_cast<int>(v));
  auto result = std::to_chars(d.digit.data(), d.digit.data() + d.digit.size(), magnitude);
  d.count = static_cast<int>(result.ptr - d.digit.data());
  dropTrailingZeros(d);
  return d;
}

}  // namespace amount_detail
