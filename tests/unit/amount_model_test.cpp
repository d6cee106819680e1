// The amount texts against a second, deliberately plain rendering that works on the exact
// decimal expansion of each double, digit by digit in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/amount/amount_text.h"

namespace {

// A decimal as one digit string with a spare leading zero and the point after `point` digits.
struct Positional {
  bool negative = false;
  // 12.5 is held as "0125000..." with point 3: the spare zero counts in point and takes a carry
  // out of the top digit.
  std::string digits;
  std::size_t point = 0;
};

// x must be finite, since infinities and NaN print no point to split at. The smallest double,
// 2^-1074, ends at its 1074th decimal, so 1100 decimals hold the whole expansion, and with at most
// 309 digits before the point the text fits the buffer. Negative zero counts as positive.
Positional exactly(double x) {
  static char text[2000];
  std::snprintf(text, sizeof text, "%.1100f", std::fabs(x));
  const char* dot = std::strchr(text, '.');
  Positional p;
  p.negative = std::signbit(x) && x != 0;
  p.digits = "0" + std::string(text, static_cast<std::size_t>(dot - text)) + std::string(dot + 1);
  p.point = static_cast<std::size_t>(dot - text) + 1;
  return p;
}

Positional exactly(short v) {
  Positional p;
  p.negative = v < 0;
  // Widening to int first lets -32768 lose its sign without overflow. The forty zeros give the
  // later cuts decimals to read.
  p.digits = "0" + std::to_string(std::abs(static_cast<int>(v))) + std::string(40, '0');
  p.point = p.digits.size() - 40;
  return p;
}

std::size_t firstNonZero(const Positional& p) { return p.digits.find_first_not_of('0'); }

// Keeps the digits before index `at`, a half rounding up.
void roundAt(Positional& p, std::size_t at) {
  if (at >= p.digits.size()) return;
  bool up = p.digits[at] >= '5';
  for (std::size_t i = at; i < p.digits.size(); ++i) p.digits[i] = '0';
  // The carry runs left through nines: "0999" cut at index 2 becomes "1000". The sign plays no
  // part, so halves move away from zero.
  for (std::size_t i = at; up && i-- > 0;) {
    up = p.digits[i] == '9';
    p.digits[i] = up ? '0' : p.digits[i] + 1;
  }
}

Positional sixteenDigits(Positional p) {
  const std::size_t first = firstNonZero(p);
  if (first == std::string::npos) return p;
  // Rounding may carry into the place before first, but the digits from first + 16 on are zero
  // either way, so the resize drops no value.
  roundAt(p, first + 16);
  // Only zeros follow now; keep a few past the point for the decimals.
  p.digits.resize(std::max(first + 16, p.point + 24), '0');
  return p;
}

std::string integerPart(const Positional& p) {
  std::string s = p.digits.substr(0, p.point);
  s.erase(0, s.find_first_not_of('0') == std::string::npos ? s.size() : s.find_first_not_of('0'));
  return s;
}

// With hideHundreds a power of three digits shows a percent sign and its last digit: -105 gives
// "-%5", while 6 gives "+06".
std::string powerText(long power, bool hideHundreds) {
  char text[32];
  const long magnitude = std::labs(power);
  if (hideHundreds && magnitude >= 100) {
    std::snprintf(text, sizeof text, "%c%%%ld", power < 0 ? '-' : '+', magnitude % 10);
  } else {
    std::snprintf(text, sizeof text, "%c%02ld", power < 0 ? '-' : '+', magnitude);
  }
  return text;
}

std::string modelNumtext(double x) {
  const Positional p = sixteenDigits(exactly(x));
  const std::string sign = p.negative ? "-" : " ";
  const std::size_t first = firstNonZero(p);
  if (first == std::string::npos) return " 0";
  const std::size_t last = p.digits.find_last_not_of('0');
  const long leading = static_cast<long>(p.point) - 1 - static_cast<long>(first);
  const long trailing = static_cast<long>(p.point) - 1 - static_cast<long>(last);
  // leading and trailing are the powers of ten of the first and last nonzero digits, 1 and -1 for
  // 12.5. The plain form reaches down to a last digit at the 16th decimal and up to 16 whole
  // digits: 1e-17 turns into " 1D-17" and 1e16 into " 1D+16".
  if (trailing < -16 || trailing > 16 || leading + 1 > 16) {
    std::string text = sign + p.digits[first];
    if (last > first) text += "." + p.digits.substr(first + 1, last - first);
    return text + "D" + powerText(leading, false);
  }
  std::string text = sign + integerPart(p);
  if (last >= p.point) text += "." + p.digits.substr(p.point, last - p.point + 1);
  return text;
}

// p already holds no more than 16 significant digits.
std::string modelField(Positional p, int before, int decimals, char letter) {
  const bool sign = p.negative;
  // The decimals are rounded on a copy, since the exponential form below must start again from p.
  // In "######.##", 12345674999.995 keeps the seven digits 1234567; rounded to two decimals first
  // it would be 12345675000.00 and give 1234568.
  Positional fixed = p;
  roundAt(fixed, fixed.point + decimals);
  const std::string whole = integerPart(fixed);
  const std::string fraction =
      decimals > 0 ? "." + fixed.digits.substr(fixed.point, decimals) : std::string();
  const int room = static_cast<int>(whole.size()) + (sign ? 1 : 0);
  const std::string minus = sign ? "-" : "";
  if (room <= before) {
    const int blanks = before - room;
    // A zero before the point is written only where a blank is left for it: "#.###" shows 0.5 as
    // "0.500" but -0.5 as "-.500".
    if (whole.empty() && blanks > 0) {
      return std::string(blanks - 1, ' ') + minus + "0" + fraction;
    }
    return std::string(blanks, ' ') + minus + whole + fraction;
  }
  // An overflow of up to four places still prints in full: "##" shows 123456 as "%123456", while
  // 1234567 goes on to the exponential form.
  if (room - before <= 4) return "%" + minus + whole + fraction;

  const int kept = before - 1;
  roundAt(p, firstNonZero(p) + kept + decimals);
  // Found again because a carry may add a digit in front: 9999999 in "##" becomes "% 1D+07".
  const std::size_t first = firstNonZero(p);
  const std::string shown = p.digits.substr(first, kept + decimals);
  const long power = static_cast<long>(p.point) - static_cast<long>(first) - kept;
  std::string text = "%" + std::string(sign ? "-" : " ") + shown.substr(0, kept);
  if (decimals > 0) text += "." + shown.substr(kept);
  return text + letter + powerText(power, true);
}

struct Picture {
  const char* text;
  int before;
  int decimals;
};

// The model reads only the two counts and PICTEXT only the text, so a new entry's counts must
// agree with its # signs.
constexpr Picture kPictures[] = {
    {"##", 2, 0},    {"#####.##", 5, 2}, {"######.##", 6, 2},
    {"#.###", 1, 3}, {"###.#", 3, 1},    {"##########.####", 10, 4},
};

// Doubles an operator meets and a good many that he does not.
std::vector<double> sampleValues() {
  std::mt19937_64 random(20240607);
  std::vector<double> values;
  std::uniform_real_distribution<double> magnitude(-20.0, 20.0);
  for (int i = 0; i < 20000; ++i) {
    const double x = std::pow(10.0, magnitude(random));
    values.push_back(random() % 2 ? -x : x);
  }
  // Cents and mills, many of them a half at the last shown decimal.
  std::uniform_int_distribution<std::int64_t> units(0, 999999999999);
  for (int i = 0; i < 20000; ++i) {
    // Even i gives n a last digit of 5, odd i a 0. At i = 10 the divisor is 1000, so the 5 falls
    // on the third decimal, a half for a picture with two.
    const std::int64_t n = units(random) / (i % 2 ? 1 : 10) * 10 + (i % 2 ? 0 : 5);
    values.push_back(static_cast<double>(n) / std::pow(10.0, static_cast<double>(i % 7)));
  }
  // A 4 behind the digits an exponential field keeps, then nines up to a half at the second
  // decimal: rounding at the decimals first would turn the 4 into a 5.
  for (int i = 0; i < 4000; ++i) {
    const std::string text = std::to_string(units(random) % 10000000) + "4" +
                             std::string(static_cast<std::size_t>(i % 8), '9') + ".99" +
                             std::to_string(5 + random() % 5);
    values.push_back(std::strtod(text.c_str(), nullptr));
  }
  return values;
}

std::vector<double> anyFiniteDoubles() {
  std::mt19937_64 random(77);
  std::vector<double> values;
  // Counts values kept, not draws, as infinities and NaN are dropped; exactly() could not split
  // them.
  while (values.size() < 5000) {
    const std::uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (std::isfinite(x)) values.push_back(x);
  }
  return values;
}

std::string describe(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

TEST(AmountModelTest, NumtextMatchesTheExactDecimalExpansion) {
  std::vector<double> values = sampleValues();
  const std::vector<double> wide = anyFiniteDoubles();
  values.insert(values.end(), wide.begin(), wide.end());
  int shown = 0;
  for (double x : values) {
    const std::string expected = modelNumtext(x);
    // shown rises only on a mismatch, so the first ten are reported in detail and the rest are
    // just counted.
    if (NUMTEXT(x) != expected && shown++ < 10) {
      ADD_FAILURE() << describe(x) << ": " << NUMTEXT(x) << " instead of " << expected;
    }
  }
}

TEST(AmountModelTest, PictextMatchesTheExactDecimalExpansion) {
  int shown = 0;
  for (double x : sampleValues()) {
    const Positional digits = sixteenDigits(exactly(x));
    for (const Picture& p : kPictures) {
      const std::string expected = modelField(digits, p.before, p.decimals, 'D');
      const std::string actual = PICTEXT(p.text, {x});
      if (actual != expected && shown++ < 10) {
        ADD_FAILURE() << p.text << " with " << describe(x) << ": [" << actual << "] instead of ["
                      << expected << "]";
      }
    }
  }
}

// Among these pictures only "#.###" reaches the exponential form here, from -10000 down, where
// sign and five digits exceed it by five places: -32768 gives "%-.328E+05".
TEST(AmountModelTest, PictextMatchesForEverySixteenBitInteger) {
  int shown = 0;
  for (int v = -32768; v <= 32767; ++v) {
    for (const Picture& p : kPictures) {
      const std::string expected =
          modelField(exactly(static_cast<short>(v)), p.before, p.decimals, 'E');
      const std::string actual = PICTEXT(p.text, {PicNumber(v)});
      if (actual != expected && shown++ < 10) {
        ADD_FAILURE() << p.text << " with " << v << ": [" << actual << "] instead of [" << expected
                      << "]";
      }
    }
  }
}

}  // namespace
