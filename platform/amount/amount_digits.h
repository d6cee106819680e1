#pragma once
// The decimal digits of a number, as every amount text is built from them:
// value = (-1)^negative * digits * 10^exponent, digits without leading or trailing zeros
// ("0" for zero). Internal to the amount text routines.
#include <array>
#include <string_view>

namespace amount_detail {

struct Digits {
  bool negative = false;
  std::array<char, 16> digit{'0'};
  int count = 1;
  int exponent = 0;

  bool isZero() const { return digit[0] == '0'; }
  // The digit at index i of the digit string, zeros past its end.
  char at(int i) const { return i >= 0 && i < count ? digit[i] : '0'; }
  std::string_view text() const { return {digit.data(), static_cast<std::size_t>(count)}; }
};

// x finite; its magnitude rounded to 16 significant digits, a half rounding up.
Digits decompose(double x);
// The exact digits of a 16-bit integer.
Digits decompose(short v);

}  // namespace amount_detail
