#pragma once
// Decimal numbers exact to their last digit, for a calculation a person can redo on paper.
#include <optional>
#include <string>
#include <string_view>

class Decimal {
 public:
  Decimal() = default;
  // A decimal text: an optional sign, digits with at most one point, an optional exponent.
  static std::optional<Decimal> fromText(std::string_view text);
  // A finite double by its shortest text, the one the CSV shows.
  static Decimal fromAmount(double x);

  bool isNegative() const { return negative_; }
  // The digits before the point: 0 for a number below 1.
  int digitsBeforePoint() const;
  // Rounded to cents, a half away from zero, as "1234.57", "-0.50", "0.00".
  std::string centsText() const;

  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  // This many hundredths: x per cent of a is a * x.hundredths().
  Decimal hundredths() const;
  friend int compare(const Decimal& a, const Decimal& b);

 private:
  Decimal(bool negative, std::string digits, int scale);
  void normalize();

  bool negative_ = false;
  std::string digits_;  // most significant first, no leading zeros; empty for zero
  int scale_ = 0;       // the value is digits_ x 10^-scale_, scale_ >= 0
};
