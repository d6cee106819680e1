#include <cmath>
#include <cstdlib>

#include "platform/amount/amount_digits.h"
#include "platform/amount/amount_text.h"

namespace {

using amount_detail::Digits;

// Overflows of up to this many positions still show every digit before the point.
constexpr int kPercentOverflow = 4;

struct Field {
  int before = 0;    // I
  int decimals = 0;  // F
};

// Keeps the first k digits, a half rounding up; carry through all nines gives the next power of
// ten. Nothing changes when k is negative or keeps every digit.
void roundToDigits(Digits& d, int k) {
  if (k < 0 || k >= d.count) return;
  const bool up = d.digit[k] >= '5';
  d.exponent += d.count - k;
  d.count = k;
  if (up) {
    int i = k - 1;
    while (i >= 0 && d.digit[i] == '9') --i;
    if (i >= 0) {
      ++d.digit[i];
      d.count = i + 1;
      d.exponent += k - d.count;
    } else {
      d.digit[0] = '1';
      d.exponent += k;
      d.count = 1;
    }
  }
  if (d.count == 0) {
    d.digit[0] = '0';
    d.count = 1;
    d.exponent = 0;
  }
  while (d.count > 1 && d.digit[d.count - 1] == '0') {
    --d.count;
    ++d.exponent;
  }
}

// The point and the decimals, when there are any: the zeros a value below 0.1 needs, then the
// digits of D that the `before` digits ahead of the point left over.
void appendDecimals(std::string& out, const Digits& d, int before, int decimals) {
  if (decimals <= 0) return;
  out += '.';
  int written = 0;
  for (; written < -before && written < decimals; ++written) out += '0';
  for (int i = before > 0 ? before : 0; written < decimals; ++written, ++i) out += d.at(i);
}

void appendExponential(std::string& out, Digits d, const Field& f, bool integer) {
  const int kept = f.before - 1;
  roundToDigits(d, kept + f.decimals);
  const int power = d.count + d.exponent - kept;
  out += '%';
  out += d.negative ? '-' : ' ';
  for (int i = 0; i < kept; ++i) out += d.at(i);
  appendDecimals(out, d, kept, f.decimals);
  out += integer ? 'E' : 'D';
  out += power < 0 ? '-' : '+';
  const int magnitude = std::abs(power);
  out += magnitude >= 100 ? '%' : static_cast<char>('0' + magnitude / 10);
  out += static_cast<char>('0' + magnitude % 10);
}

void appendNumber(std::string& out, const PicNumber& v, const Field& f) {
  if (std::isnan(v.value)) {
    out += "%NAN";
    return;
  }
  if (std::isinf(v.value)) {
    out += v.value < 0 ? "%-INF" : "%INF";
    return;
  }
  const Digits exact = v.integer ? amount_detail::decompose(static_cast<short>(v.value))
                                 : amount_detail::decompose(v.value);
  Digits d = exact;
  roundToDigits(d, d.count + d.exponent + f.decimals);
  const int before = d.isZero() ? 0 : d.count + d.exponent;
  const int room = (before > 0 ? before : 0) + (d.negative ? 1 : 0);
  if (room - f.before > kPercentOverflow) {
    appendExponential(out, exact, f, v.integer);
    return;
  }
  if (room <= f.before) {
    const int blanks = f.before - room;
    const bool leadingZero = before <= 0 && blanks > 0;
    out.append(blanks - (leadingZero ? 1 : 0), ' ');
    if (d.negative) out += '-';
    if (leadingZero) out += '0';
  } else {
    out += '%';
    if (d.negative) out += '-';
  }
  for (int i = 0; i < before; ++i) out += d.at(i);
  appendDecimals(out, d, before, f.decimals);
}

// The field that starts at pos: its "#" run and at most one point among or after it.
Field readField(std::string_view picture, std::size_t& pos) {
  Field f;
  while (pos < picture.size() && picture[pos] == '#') ++f.before, ++pos;
  if (pos < picture.size() && picture[pos] == '.') {
    ++pos;
    while (pos < picture.size() && picture[pos] == '#') ++f.decimals, ++pos;
  }
  return f;
}

}  // namespace

std::string PICTEXT(std::string_view picture, std::span<const PicNumber> values) {
  std::string out;
  out.reserve(picture.size() + 16);
  std::size_t next = 0;
  for (std::size_t pos = 0; pos < picture.size();) {
    if (picture[pos] != '#') {
      out += picture[pos++];
      continue;
    }
    const std::size_t start = pos;
    const Field f = readField(picture, pos);
    // A field without its number keeps its picture, so the caller's slip shows.
    if (next < values.size()) {
      appendNumber(out, values[next++], f);
    } else {
      out.append(picture.substr(start, pos - start));
    }
  }
  return out;
}
