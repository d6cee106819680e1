// The amounts' digits: the quick ways (whole numbers, at most 15 significant digits) give the very
// digits of the general conversion, and the 15 kept of them, for any double.
#include "store/amount_digits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "store/csv_fields.h"

namespace {

// The shortest digits as std::to_chars gives them, with no quick way.
ShortestDigits generalDigits(double magnitude) {
  char text[32];
  const char* end =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
  ShortestDigits s;
  const char* p = text;
  for (; *p != 'e'; ++p)
    if (*p != '.') s.digits[s.count++] = *p;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), end, s.exponent);
  return s;
}

std::string digitsText(const ShortestDigits& s) {
  return std::string(s.digits, static_cast<std::size_t>(s.count)) + "e" +
         std::to_string(s.exponent);
}

bool operator==(const ShortestDigits& a, const ShortestDigits& b) {
  return a.count == b.count && a.exponent == b.exponent &&
         std::equal(a.digits, a.digits + a.count, b.digits);
}

// Every quick way agrees with the general one: the digits, the 15 kept of them, and the 15 that
// the export takes from its own conversion.
void expectAsTheGeneralConversion(double x) {
  const double magnitude = std::fabs(x);
  if (!std::isfinite(x) || x == 0) return;
  const ShortestDigits general = generalDigits(magnitude);
  const ShortestDigits quick = shortestDigits(magnitude);
  ASSERT_TRUE(quick == general) << digitsText(quick) << " for " << digitsText(general);
  const FifteenDigits kept = fifteenDigitsOf(general, std::signbit(x));
  ASSERT_EQ(fifteenDigits(x), kept) << digitsText(general);
  char text[kLongestAmountText];
  FifteenDigits exported;
  writeAmountText(text, x, &exported);
  ASSERT_EQ(exported, kept) << digitsText(general);
}

double fromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

TEST(AmountDigits, EdgesGiveTheDigitsOfTheGeneralConversion) {
  std::vector<double> cases = {0.1,
                               0.3,
                               0.1 + 0.2,
                               1e-7,
                               1e-8,
                               1.5e-8,
                               1e-9,
                               1e15,
                               999999999999999,
                               999999999999999.9,
                               9.999999999999999e14,
                               123456789012345.6,
                               12345678901234.56,
                               0x1p53,
                               0x1p53 - 1,
                               0x1p53 + 2,
                               1e16 + 2,
                               0.009999999776482582,
                               7517.5,
                               3.07,
                               fromBits(1),
                               fromBits(0x000FFFFFFFFFFFFF),
                               std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::max()};
  // The powers of ten and their neighbours either side, where the exponent is found.
  for (int k = -12; k <= 23; ++k) {
    const double power = std::stod("1e" + std::to_string(k));
    cases.insert(cases.end(), {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300),
                               power * 9.99999999999999, power * 1.00000000000001});
  }
  for (const double x : cases) {
    expectAsTheGeneralConversion(x);
    expectAsTheGeneralConversion(-x);
  }
}

TEST(AmountDigits, RandomBitsGiveTheDigitsOfTheGeneralConversion) {
  std::mt19937_64 random(29);
  for (int i = 0; i < 1'000'000; ++i) expectAsTheGeneralConversion(fromBits(random()));
  // Most random bits lie far from amounts: these lie where 15 digits are taken quickly, and
  // almost all of them need 16 or 17.
  for (int i = 0; i < 1'000'000; ++i) {
    const std::uint64_t exponent = 1023 - 30 + random() % 84;
    expectAsTheGeneralConversion(fromBits(exponent << 52 | random() >> 12));
  }
}

TEST(AmountDigits, ShortDecimalsGiveTheDigitsOfTheGeneralConversion) {
  std::mt19937_64 random(30);
  for (int i = 0; i < 1'000'000; ++i) {
    // 1 to 17 digits, 10^-12 to 10^19 of them.
    std::string text = std::to_string(random() % 100'000'000'000'000'000);
    text.resize(1 + random() % std::min<std::size_t>(17, text.size()));
    text +=
        "e" + std::to_string(static_cast<int>(random() % 32) - 12 - static_cast<int>(text.size()));
    double x = 0;
    std::from_chars(text.data(), text.data() + text.size(), x);
    expectAsTheGeneralConversion(x);
  }
}

}  // namespace
