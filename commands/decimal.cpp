/*
 * Does arithmetic on strings of digits, so that no sum or product passes through a double. The
 * helpers at the top work on bare digits without sign or point; the operators bring the scales
 * together, settle the sign and hand the raw digits to the private constructor. That constructor
 * normalizes, which is why the helpers may leave leading zeros. Values come in through fromText,
 * also from a double, and go out rounded through centsText.
 */
#include "commands/decimal.h"

#include <algorithm>
#include <vector>

#include "store/csv_fields.h"

namespace {

constexpr long long kExponentLimit = 100'000;  // far past any double, yet a short string

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Without a digit other than 0 the search gives npos; the min turns that into the size, as substr
// throws beyond it, and the result is empty.
std::string_view significant(std::string_view digits) {
  return digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
}

// |a| against |b| when both have the same scale.
int compareMagnitudes(std::string_view a, std::string_view b) {
  // Leading zeros must go first, as length decides before the digits do: "0099" would otherwise
  // count as larger than "100".
  a = significant(a);
  b = significant(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : (order == 0 ? 0 : 1);
}

std::string addMagnitudes(const std::string& a, const std::string& b) {
  std::string sum;
  int carry = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    int d = carry;
    if (i < a.size()) d += a[a.size() - 1 - i] - '0';
    if (i < b.size()) d += b[b.size() - 1 - i] - '0';
    sum += static_cast<char>('0' + d % 10);
    carry = d / 10;
  }
  std::reverse(sum.begin(), sum.end());
  return sum;
}

// a - b for |a| >= |b|.
std::string subtractMagnitudes(const std::string& a, const std::string& b) {
  // A place below zero borrows ten from the next: "1000" less "1" gives "0999". Were a the
  // smaller, the last borrow would be lost, so operator+ compares first.
  std::string difference;
  int borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int d = a[a.size() - 1 - i] - '0' - borrow;
    if (i < b.size()) d -= b[b.size() - 1 - i] - '0';
    borrow = d < 0 ? 1 : 0;
    difference += static_cast<char>('0' + d + 10 * borrow);
  }
  std::reverse(difference.begin(), difference.end());
  return difference;
}

std::string multiplyMagnitudes(const std::string& a, const std::string& b) {
  // Digits i and j meet at place i + j + 1, and carries are settled afterwards: "12" by "34"
  // collects 0, 3, 10, 8 and becomes "0408".
  std::vector<int> product(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) product[i + j + 1] += (a[i] - '0') * (b[j] - '0');
  for (std::size_t i = product.size() - 1; i > 0; --i) {
    product[i - 1] += product[i] / 10;
    product[i] %= 10;
  }
  std::string digits;
  for (int d : product) digits += static_cast<char>('0' + d);
  return digits;
}

// Both at the larger scale.
void align(std::string& a, int aScale, std::string& b, int bScale) {
  if (aScale < bScale) a.append(static_cast<std::size_t>(bScale - aScale), '0');
  if (bScale < aScale) b.append(static_cast<std::size_t>(aScale - bScale), '0');
}

}  // namespace

Decimal::Decimal(bool negative, std::string digits, int scale)
    : negative_(negative), digits_(std::move(digits)), scale_(scale) {
  normalize();
}

// Gives each value one form: 1.50 becomes "15" at scale 1, while 100 keeps its zeros, as the scale
// may not fall below 0. Zero loses its sign here, so compare can tell equality by empty digits.
void Decimal::normalize() {
  digits_.erase(0, std::min(digits_.find_first_not_of('0'), digits_.size()));
  while (scale_ > 0 && !digits_.empty() && digits_.back() == '0') {
    digits_.pop_back();
    --scale_;
  }
  if (digits_.empty()) {
    negative_ = false;
    scale_ = 0;
  }
}

std::optional<Decimal> Decimal::fromText(std::string_view text) {
  std::size_t at = 0;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  std::string digits;
  long long fraction = 0;
  bool point = false, any = false;
  for (; at < text.size() && (isDigit(text[at]) || (text[at] == '.' && !point)); ++at) {
    if (text[at] == '.') {
      point = true;
      continue;
    }
    any = true;
    // A leading zero is dropped but still counts in the fraction: "0.05" is "5" at scale 2.
    if (!digits.empty() || text[at] != '0') digits += text[at];
    if (point) ++fraction;
  }
  if (!any) return std::nullopt;
  long long exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    const bool down = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    if (at == text.size()) return std::nullopt;
    for (; at < text.size() && isDigit(text[at]); ++at)
      exponent = std::min(kExponentLimit, exponent * 10 + (text[at] - '0'));
    if (down) exponent = -exponent;
  }
  if (at != text.size()) return std::nullopt;
  long long scale = fraction - exponent;
  // Zero returns before the padding below, whatever its exponent. For other numbers a negative
  // scale becomes zeros at the end: "1.5e3" has scale 1 - 3 = -2 and turns into "1500" at scale 0.
  // The cap on the exponent bounds that padding.
  if (digits.empty()) return Decimal();
  if (scale < 0) {
    digits.append(static_cast<std::size_t>(-scale), '0');
    scale = 0;
  }
  return Decimal(negative, std::move(digits), static_cast<int>(scale));
}

// The texts of infinities and NaNs hold no decimal number, so they come out as zero.
Decimal Decimal::fromAmount(double x) { return fromText(amountText(x)).value_or(Decimal()); }

int Decimal::digitsBeforePoint() const {
  return std::max(0, static_cast<int>(digits_.size()) - scale_);
}

std::string Decimal::centsText() const {
  std::string digits = digits_;
  // A digit before the point at least, so that the cut below lies inside the digits.
  const auto least = static_cast<std::size_t>(scale_) + 1;
  if (digits.size() < least) digits.insert(0, least - digits.size(), '0');
  if (scale_ < 2) digits.append(static_cast<std::size_t>(2 - scale_), '0');
  if (scale_ > 2) {
    // Keeps two digits after the point and lets the first one cut decide: 0.995 is "0995" here,
    // keeps "099", and the 5 raises it to "100", printed as 1.00.
    const std::size_t kept = digits.size() - static_cast<std::size_t>(scale_ - 2);
    const bool up = kept < digits.size() && digits[kept] >= '5';
    digits.resize(kept);
    if (up) digits = addMagnitudes(digits, "1");
  }
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  // Looked at after rounding, so that -0.004 prints as 0.00 without a sign.
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  return (negative_ && !zero ? "-" : "") + digits.substr(0, digits.size() - 2) + "." +
         digits.substr(digits.size() - 2);
}

Decimal Decimal::hundredths() const { return Decimal(negative_, digits_, scale_ + 2); }

Decimal operator+(const Decimal& a, const Decimal& b) {
  std::string x = a.digits_, y = b.digits_;
  align(x, a.scale_, y, b.scale_);
  const int scale = std::max(a.scale_, b.scale_);
  // With unlike signs the smaller magnitude is taken from the larger, whose sign stays: 1.5 +
  // -2.25 is 225 - 150 at scale 2, so -0.75.
  if (a.negative_ == b.negative_) return Decimal(a.negative_, addMagnitudes(x, y), scale);
  if (compareMagnitudes(x, y) >= 0) return Decimal(a.negative_, subtractMagnitudes(x, y), scale);
  return Decimal(b.negative_, subtractMagnitudes(y, x), scale);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
  return a + Decimal(!b.negative_, b.digits_, b.scale_);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
  return Decimal(a.negative_ != b.negative_, multiplyMagnitudes(a.digits_, b.digits_),
                 a.scale_ + b.scale_);
}

int compare(const Decimal& a, const Decimal& b) {
  const Decimal difference = a - b;
  if (difference.digits_.empty()) return 0;
  return difference.negative_ ? -1 : 1;
}
