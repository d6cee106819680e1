#include "commands/csv_fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace {

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kExponentBits = std::uint64_t{0x7FF} << 52;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 51;
constexpr std::uint64_t kPayloadBits = kQuietBit - 1;
constexpr int kMostDigits = 17;  // always enough to read back a double
// Far beyond any double's range, yet far from overflowing the sums below.
constexpr long long kExponentLimit = 1'000'000'000;

// A positive number as 0.digits x 10^point.
struct Decimal {
  std::string digits;
  int point = 0;
};

// digits x 10^power, correctly rounded by the C library; no point in the text, so no locale.
double readDigits(std::string_view digits, long long power) {
  std::string text;
  text.reserve(digits.size() + 24);
  text.append(digits);
  text += 'e';
  char exponent[24];
  text.append(exponent, std::to_chars(exponent, exponent + sizeof exponent, power).ptr);
  return std::strtod(text.c_str(), nullptr);
}

bool readsBack(const Decimal& d, double magnitude) {
  return readDigits(d.digits, d.point - static_cast<long long>(d.digits.size())) == magnitude;
}

// The magnitude correctly rounded to `precision` significant digits.
Decimal rounded(double magnitude, int precision) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, magnitude);
  const char* p = buffer;
  const char* const end = buffer + length;
  Decimal d;
  for (; p < end && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.digits += *p;  // the point is the locale's
  int exponent = 0;
  std::from_chars(p + (p + 1 < end && p[1] == '+' ? 2 : 1), end, exponent);
  d.point = exponent + 1;
  return d;
}

// A number of at most six decimals, as most amounts are, straight from its scaled digits:
// c / 10^p is then the double itself, and as the doubles near it lie closer together than
// 10^-p (c < 2^52), no text of fewer digits reads back as it.
std::optional<Decimal> fewDecimals(double magnitude) {
  constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
  for (int p = 1; p <= 6; ++p) {
    const double scaled = magnitude * kPowers[p] + 0.5;
    if (!(scaled < 0x1p52)) return std::nullopt;
    const auto c = static_cast<long long>(scaled);
    if (static_cast<double>(c) / kPowers[p] != magnitude) continue;
    Decimal d;
    d.digits = std::to_string(c);
    d.point = static_cast<int>(d.digits.size()) - p;
    return d;
  }
  return std::nullopt;
}

// The fewest digits that read back: if p digits do, p + 1 do as well, so a bisection finds them.
Decimal shortest(double magnitude) {
  // A whole number below 2^53: its own digits, nothing shorter lies within half a unit.
  if (magnitude < 0x1p53 && magnitude == static_cast<double>(static_cast<long long>(magnitude))) {
    Decimal d;
    d.digits = std::to_string(static_cast<long long>(magnitude));
    d.point = static_cast<int>(d.digits.size());
    return d;
  }
  if (std::optional<Decimal> d = fewDecimals(magnitude)) return *d;
  // What is left mostly needs 16 or 17 digits: those are tried first.
  Decimal best = rounded(magnitude, 15);
  if (!readsBack(best, magnitude)) {
    Decimal d = rounded(magnitude, 16);
    return readsBack(d, magnitude) ? d : rounded(magnitude, kMostDigits);
  }
  int low = 1, high = 15;
  while (low < high) {
    const int middle = (low + high) / 2;
    Decimal d = rounded(magnitude, middle);
    if (readsBack(d, magnitude)) {
      high = middle;
      best = std::move(d);
    } else {
      low = middle + 1;
    }
  }
  return best;
}

// As a spreadsheet or a script writes numbers: plain from 1e-6 up to 1e21, else an exponent.
std::string plainOrExponent(Decimal d) {
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  const std::string& digits = d.digits;
  const int k = static_cast<int>(digits.size()), n = d.point;
  if (k <= n && n <= 21) return digits + std::string(n - k, '0');
  if (0 < n && n <= 21) return digits.substr(0, n) + "." + digits.substr(n);
  if (-6 < n && n <= 0) return "0." + std::string(-n, '0') + digits;
  const int exponent = n - 1;
  return digits.substr(0, 1) + (k > 1 ? "." + digits.substr(1) : "") +
         (exponent < 0 ? "e-" : "e+") + std::to_string(exponent < 0 ? -exponent : exponent);
}

std::string hexText(std::uint64_t value) {
  char buffer[20];
  return "0x" + std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr);
}

std::string nanText(std::uint64_t bits) {
  const std::string sign = bits & kSignBit ? "-" : "";
  const std::uint64_t payload = bits & kPayloadBits;
  if (!(bits & kQuietBit)) return sign + "snan(" + hexText(payload) + ")";
  return sign + (payload == 0 ? "nan" : "nan(" + hexText(payload) + ")");
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// "(0x...)" after "nan" or "snan": the payload, at most 51 bits.
std::optional<std::uint64_t> payloadOf(std::string_view text) {
  if (text.size() < 5 || text.substr(0, 3) != "(0x" || text.back() != ')') return std::nullopt;
  const std::string_view hex = text.substr(3, text.size() - 4);
  std::uint64_t payload = 0;
  auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), payload, 16);
  if (error != std::errc() || end != hex.data() + hex.size() || payload > kPayloadBits)
    return std::nullopt;
  return payload;
}

std::optional<double> specialFromText(const std::string& lower, bool negative) {
  const std::uint64_t sign = negative ? kSignBit : 0;
  if (lower == "inf" || lower == "infinity") return std::bit_cast<double>(kExponentBits | sign);
  const bool quiet = lower.starts_with("nan");
  if (!quiet && !lower.starts_with("snan")) return std::nullopt;
  const std::string_view rest = std::string_view(lower).substr(quiet ? 3 : 4);
  std::optional<std::uint64_t> payload = rest.empty() && quiet ? 0 : payloadOf(rest);
  if (!payload || (!quiet && *payload == 0)) return std::nullopt;
  return std::bit_cast<double>(kExponentBits | (quiet ? kQuietBit : 0) | *payload | sign);
}

// Digits, at most one point among them, an optional exponent: the magnitude, or nothing.
std::optional<double> decimalFromText(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  long long power = 0;
  bool anyDigit = false, afterPoint = false;
  std::size_t at = 0;
  for (; at < text.size() && (isDigit(text[at]) || (text[at] == '.' && !afterPoint)); ++at) {
    const char c = text[at];
    if (c == '.') {
      afterPoint = true;
      continue;
    }
    anyDigit = true;
    if (!digits.empty() || c != '0') digits += c;
    if (afterPoint) --power;
  }
  if (!anyDigit) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    if (at == text.size()) return std::nullopt;
    long long exponent = 0;
    for (; at < text.size() && isDigit(text[at]); ++at)
      if (exponent < kExponentLimit) exponent = exponent * 10 + (text[at] - '0');
    power += negative ? -exponent : exponent;
  }
  if (at != text.size()) return std::nullopt;
  if (digits.empty()) return 0.0;
  const double magnitude = readDigits(digits, power);
  if (magnitude == 0 || magnitude > 0x1.fffffffffffffp1023) return std::nullopt;
  return magnitude;
}

// Each byte's glyph; the three the screen shows alike as a blank are set apart.
char32_t glyphOf(std::uint8_t byte) {
  if (byte == 0) return U'\u2400';
  if (byte == 255) return U'\u00A0';
  return cp437::toUnicode(byte);
}

std::optional<std::uint8_t> byteOfGlyph(char32_t glyph) {
  static const auto kSorted = [] {
    std::array<std::pair<char32_t, std::uint8_t>, 256> table{};
    for (int b = 0; b < 256; ++b) table[b] = {glyphOf(static_cast<std::uint8_t>(b)), b};
    std::sort(table.begin(), table.end());
    return table;
  }();
  auto it = std::lower_bound(kSorted.begin(), kSorted.end(), std::pair{glyph, std::uint8_t{0}});
  if (it == kSorted.end() || it->first != glyph) return std::nullopt;
  return it->second;
}

std::string codePointName(char32_t code) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  return name;
}

}  // namespace

std::string amountText(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  if ((bits & kExponentBits) == kExponentBits && (bits & (kQuietBit | kPayloadBits)))
    return nanText(bits);
  const std::string sign = bits & kSignBit ? "-" : "";
  const double magnitude = std::bit_cast<double>(bits & ~kSignBit);
  if ((bits & kExponentBits) == kExponentBits) return sign + "inf";
  if (magnitude == 0) return sign + "0";
  return sign + plainOrExponent(shortest(magnitude));
}

std::optional<double> amountFromText(std::string_view text) {
  text = trimmed(text);
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  std::optional<double> value;
  // A number starts with a digit or the point; only a word can be inf or nan.
  if (!text.empty() && !isDigit(text.front()) && text.front() != '.') {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerCase);
    return specialFromText(lower, negative);
  }
  value = decimalFromText(text);
  if (value && negative) *value = -*value;
  return value;
}

std::string descriptionText(const Description& description) {
  std::string text;
  for (std::uint8_t byte : description) utf8::append(text, glyphOf(byte));
  return text;
}

DescriptionRead descriptionFromText(std::string_view text) {
  Description bytes{};
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> code = utf8::next(text, at);
    if (!code) return {std::nullopt, "it is not UTF-8"};
    const std::optional<std::uint8_t> byte = byteOfGlyph(*code);
    if (!byte) return {std::nullopt, codePointName(*code) + " is not a code page 437 glyph"};
    if (count == bytes.size()) return {std::nullopt, "it has more than 15 characters"};
    bytes[count++] = *byte;
  }
  if (count < bytes.size()) {
    for (std::size_t i = 0; i < count; ++i)
      if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] -= 32;
    std::fill(bytes.begin() + count, bytes.end(), ' ');
  }
  return {bytes, ""};
}
