#include <cmath>
#include <cstdlib>

#include "platform/amount/amount_digits.h"
#include "platform/amount/amount_text.h"

namespace {

using amount_detail::Digits;

// d.ddd "D" +-XX: the digits of D with the point after the first.
void appendExponential(std::string& out, const Digits& d) {
  out += d.digit[0];
  if (d.count > 1) {
    out += '.';
    out.append(d.text().substr(1));
  }
  const int power = d.exponent + d.count - 1;
  out += 'D';
  out += power < 0 ? '-' : '+';
  const int magnitude = std::abs(power);
  if (magnitude >= 100) out += static_cast<char>('0' + magnitude / 100);
  out += static_cast<char>('0' + magnitude / 10 % 10);
  out += static_cast<char>('0' + magnitude % 10);
}

// Plain digits with the point where it falls; no "0" before the point of a value below 1.
void appendFixed(std::string& out, const Digits& d) {
  const int before = d.count + d.exponent;
  if (before > 0) {
    for (int i = 0; i < before; ++i) out += d.at(i);
    if (d.count > before) {
      out += '.';
      out.append(d.text().substr(before));
    }
  } else {
    out += '.';
    out.append(-before, '0');
    out.append(d.text());
  }
}

}  // namespace

std::string NUMTEXT(double x) {
  if (std::isnan(x)) return " NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : " INF";
  const Digits d = amount_detail::decompose(x);
  std::string out;
  out.reserve(40);
  out += d.negative ? '-' : ' ';
  if (std::abs(d.exponent) > 16 || d.count + d.exponent > 16) {
    appendExponential(out, d);
  } else {
    appendFixed(out, d);
  }
  return out;
}
