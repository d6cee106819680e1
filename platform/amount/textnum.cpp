#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/amount/amount_text.h"

namespace {

constexpr int kCountedDigits = 18;
// Far beyond any double's range, yet far from overflowing the sums below.
constexpr std::int64_t kExponentLimit = 1'000'000'000;

bool isGap(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the text a character at a time, passing over the gaps a number may hold: blanks, tabs,
// line feeds and carriage returns, before the number as inside it.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  // The next character of the number, or 0 at the end of the text.
  char peek() {
    while (pos_ < text_.size() && isGap(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void next() { ++pos_; }
  bool take(char a, char b) {
    const char c = peek();
    if (c != a && c != b) return false;
    next();
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The significant digits kept and the power of ten that scales them.
struct Mantissa {
  char digits[kCountedDigits];
  int count = 0;
  bool anyDigit = false;
  std::int64_t scale = 0;
};

void readMantissa(Reader& in, Mantissa& m) {
  bool afterPoint = false;
  for (char c = in.peek(); isDigit(c) || (c == '.' && !afterPoint); c = in.peek()) {
    in.next();
    if (c == '.') {
      afterPoint = true;
      continue;
    }
    m.anyDigit = true;
    if (m.count == 0 && c == '0') {
      if (afterPoint) --m.scale;
    } else if (m.count < kCountedDigits) {
      m.digits[m.count++] = c;
      if (afterPoint) --m.scale;
    } else if (!afterPoint) {
      ++m.scale;
    }
  }
}

std::int64_t readExponent(Reader& in) {
  if (!in.take('D', 'd') && !in.take('E', 'e')) return 0;
  const bool negative = in.take('-', '-');
  if (!negative) in.take('+', '+');
  std::int64_t value = 0;
  for (char c = in.peek(); isDigit(c); c = in.peek()) {
    in.next();
    if (value < kExponentLimit) value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// The double nearest to digits x 10^power, left to the C library's correctly rounded conversion
// (past the range it gives infinity or zero). The text has no decimal point, so the locale
// cannot change it.
double nearest(const Mantissa& m, std::int64_t power) {
  char text[kCountedDigits + 24];
  char* end = text;
  for (int i = 0; i < m.count; ++i) *end++ = m.digits[i];
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof text - 1, power).ptr;
  *end = '\0';
  return std::strtod(text, nullptr);
}

}  // namespace

double TEXTNUM(std::string_view text) {
  Reader in(text);
  const bool negative = in.take('-', '-');
  if (!negative) in.take('+', '+');
  Mantissa m;
  readMantissa(in, m);
  if (!m.anyDigit) return 0.0;
  const std::int64_t power = m.scale + readExponent(in);
  if (m.count == 0) return 0.0;
  const double magnitude = nearest(m, power);
  if (magnitude == 0) return 0.0;
  return negative ? -magnitude : magnitude;
}
