#include "store/csv_fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/text/cp437.h"
#include "platform/text/utf8.h"
#include "store/amount_digits.h"
#include "store/bits_memo.h"
#include "store/plain_amount.h"

namespace {

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kExponentBits = std::uint64_t{0x7FF} << 52;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 51;
constexpr std::uint64_t kPayloadBits = kQuietBit - 1;

// As a spreadsheet or a script writes numbers: plain from 1e-6 up to 1e21, else an exponent.
// At most "0.00000" and 17 digits, or 17 digits, a point, "e-" and 3 exponent digits.
constexpr std::size_t kLongestFractionText = 24;
char* plainOrExponent(char* out, const ShortestDigits& s) {
  const char* digits = s.digits;
  const int k = s.count, n = s.exponent + 1;
  if (k <= n && n <= 21) {
    out = std::copy_n(digits, k, out);
    return std::fill_n(out, n - k, '0');
  }
  if (0 < n && n <= 21) {
    out = std::copy_n(digits, n, out);
    *out++ = '.';
    return std::copy_n(digits + n, k - n, out);
  }
  if (-6 < n && n <= 0) {
    *out++ = '0';
    *out++ = '.';
    out = std::fill_n(out, -n, '0');
    return std::copy_n(digits, k, out);
  }
  *out++ = digits[0];
  if (k > 1) {
    *out++ = '.';
    out = std::copy_n(digits + 1, k - 1, out);
  }
  *out++ = 'e';
  *out++ = s.exponent < 0 ? '-' : '+';
  return std::to_chars(out, out + 4, std::abs(s.exponent)).ptr;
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

// Digits, at most one point among them, an optional exponent: false when the text is not that.
// The magnitude comes back in a plain double: an optional of one costs the reading of a table a
// stall or two for each amount.
bool decimalFromText(std::string_view text, double& magnitude) {
  const char* const end = text.data() + text.size();
  const char* at = text.data();
  if (plainDecimal(at, end, magnitude) && at == end) return true;
  const auto [stop, error] =
      std::from_chars(text.data(), end, magnitude, std::chars_format::general);
  return error == std::errc() && stop == end;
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

// The rare texts apart, so that the common ones need none of their room on the stack: the
// infinities and the NaNs, and the amounts that are not whole numbers below 2^53.
[[gnu::noinline]] char* writeSpecialText(char* out, double x, FifteenDigits* kept) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  if (kept) *kept = fifteenDigits(x);
  if (!(bits & (kQuietBit | kPayloadBits))) {
    if (bits & kSignBit) *out++ = '-';
    return std::copy_n("inf", 3, out);
  }
  const std::string text = nanText(bits);
  return std::copy(text.begin(), text.end(), out);
}

// The text of a magnitude that is not a whole number, kept once it is seen again (a length of 0
// until then), and its 15 digits once asked for.
struct FractionText {
  std::uint64_t mantissa = 0;
  std::int32_t exponent = 0;
  bool fifteenKnown = false;
  std::uint8_t length = 0;
  char text[kLongestFractionText] = {};
};

// The text made afresh, and kept in `keep` when given.
char* madeFractionText(char* out, double magnitude, bool negative, FifteenDigits* kept,
                       FractionText* keep) {
  const ShortestDigits digits = shortestDigits(magnitude);
  char* const end = plainOrExponent(out, digits);
  if (kept) *kept = fifteenDigitsOf(digits, negative);
  if (!keep) return end;
  keep->length = static_cast<std::uint8_t>(end - out);
  std::memcpy(keep->text, out, sizeof keep->text);
  keep->fifteenKnown = kept;
  if (kept) {
    keep->mantissa = kept->mantissa;
    keep->exponent = kept->exponent;
  }
  return end;
}

// The few fractions of a file's tables come back in table after table; amounts of random bits,
// never, and cost their slot only a key.
[[gnu::noinline]] char* writeFractionText(char* out, double magnitude, bool negative,
                                          FifteenDigits* kept) {
  thread_local BitsMemo<FractionText, 7> memo;
  bool held = false;
  FractionText& made = memo.slot(std::bit_cast<std::uint64_t>(magnitude), held);
  if (!held) {
    made.length = 0;
    return madeFractionText(out, magnitude, negative, kept, nullptr);
  }
  if (made.length == 0) return madeFractionText(out, magnitude, negative, kept, &made);
  if (kept && !made.fifteenKnown) {
    const FifteenDigits fifteen = fifteenDigits(magnitude);
    made.mantissa = fifteen.mantissa;
    made.exponent = fifteen.exponent;
    made.fifteenKnown = true;
  }
  if (kept) *kept = {made.mantissa, made.exponent, FifteenDigits::kFinite, negative};
  std::memcpy(out, made.text, sizeof made.text);
  return out + made.length;
}

// Blanks to the end, and then fewer glyphs than 15 taken as the form takes a typed description.
void endAsTyped(Description& bytes, std::size_t count, Description& asWritten) {
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(count), bytes.end(), ' ');
  asWritten = bytes;
  if (count < bytes.size()) {
    for (std::size_t i = 0; i < count; ++i)
      if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] -= 32;
  }
}

}  // namespace

char* writeAmountText(char* out, double x, FifteenDigits* kept) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  if ((bits & kExponentBits) == kExponentBits) return writeSpecialText(out, x, kept);
  const bool negative = (bits & kSignBit) != 0;
  const double magnitude = std::bit_cast<double>(bits & ~kSignBit);
  if (negative) *out++ = '-';
  if (magnitude == 0) {
    if (kept) *kept = FifteenDigits{};
    *out++ = '0';
    return out;
  }
  // Most amounts are whole: their digits as they are, plain.
  if (std::uint64_t whole = 0; smallWhole(magnitude, whole)) {
    char* const end = std::to_chars(out, out + 16, whole).ptr;
    if (kept) *kept = fifteenDigitsOfWhole(whole, static_cast<int>(end - out), negative);
    return end;
  }
  return writeFractionText(out, magnitude, negative, kept);
}

void appendAmountText(std::string& out, double x, FifteenDigits* kept) {
  char text[kLongestAmountText];
  out.append(text, writeAmountText(text, x, kept));
}

std::string amountText(double x) {
  std::string text;
  appendAmountText(text, x);
  return text;
}

bool readAmount(std::string_view text, double& amount) {
  text = trimmed(text);
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  // A number starts with a digit or the point; only a word can be inf or nan.
  if (!text.empty() && !isDigit(text.front()) && text.front() != '.') {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerCase);
    const std::optional<double> special = specialFromText(lower, negative);
    amount = special.value_or(0);
    return special.has_value();
  }
  if (!decimalFromText(text, amount)) return false;
  if (negative) amount = -amount;
  return true;
}

std::optional<double> amountFromText(std::string_view text) {
  double amount = 0;
  if (!readAmount(text, amount)) return std::nullopt;
  return amount;
}

bool amountOutOfRange(std::string_view text) {
  text = trimmed(text);
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  double magnitude = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] =
      std::from_chars(text.data(), end, magnitude, std::chars_format::general);
  return error == std::errc::result_out_of_range && stop == end;
}

std::string descriptionText(const Description& description) {
  std::string text;
  for (std::uint8_t byte : description) utf8::append(text, glyphOf(byte));
  return text;
}

// Whether each of 8 bytes is printable ASCII, ' ' to '~', and not a quote: its own glyph. Each
// test sets the high bit of a byte that fails it, all 8 at once (a borrow or a carry may mark
// its neighbour too, which only sends the text the long way).
bool plainAscii(std::uint64_t bytes) {
  constexpr std::uint64_t kOnes = 0x0101'0101'0101'0101, kHigh = kOnes * 0x80;
  const std::uint64_t quotes = bytes ^ (kOnes * '"');
  const std::uint64_t below = (bytes - kOnes * ' ') & ~bytes;
  const std::uint64_t above = (bytes + kOnes * (0x7F - '~')) | bytes;
  const std::uint64_t quote = (quotes - kOnes) & ~quotes;
  return ((below | above | quote) & kHigh) == 0;
}

char* writeQuotedDescription(char* out, const std::uint8_t* description) {
  // Most descriptions are plain ASCII: their bytes are their text.
  std::uint64_t first = 0, last = 0;
  std::memcpy(&first, description, sizeof first);
  std::memcpy(&last, description + kDescriptionBytes - sizeof last, sizeof last);
  if (plainAscii(first) && plainAscii(last)) {
    *out++ = '"';
    out = std::copy_n(description, kDescriptionBytes, out);
    *out++ = '"';
    return out;
  }
  // Each byte's glyph in UTF-8 as CSV has it, the quote doubled, made once. All four bytes are
  // copied whatever the length, which the buffer's room for 15 glyphs of 3 bytes allows.
  struct Glyph {
    char bytes[4] = {};
    std::uint8_t length = 0;
  };
  static const auto kGlyphs = [] {
    std::array<Glyph, 256> glyphs{};
    for (int b = 0; b < 256; ++b) {
      std::string text;
      utf8::append(text, glyphOf(static_cast<std::uint8_t>(b)));
      if (text == "\"") text += '"';
      std::copy(text.begin(), text.end(), glyphs[b].bytes);
      glyphs[b].length = static_cast<std::uint8_t>(text.size());
    }
    return glyphs;
  }();
  *out++ = '"';
  for (int i = 0; i < kDescriptionBytes; ++i) {
    const Glyph& glyph = kGlyphs[description[i]];
    std::memcpy(out, glyph.bytes, sizeof glyph.bytes);
    out += glyph.length;
  }
  *out++ = '"';
  return out;
}

DescriptionRead descriptionFromText(std::string_view text) {
  DescriptionRead read{Description{}, "", {}};
  Description& bytes = *read.description;
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    // Printable ASCII is its own glyph.
    if (text[at] >= ' ' && text[at] <= '~') {
      if (count == bytes.size()) return {std::nullopt, "it has more than 15 characters"};
      bytes[count++] = static_cast<std::uint8_t>(text[at++]);
      continue;
    }
    const std::optional<char32_t> code = utf8::next(text, at);
    if (!code) return {std::nullopt, "it is not UTF-8"};
    const std::optional<std::uint8_t> byte = byteOfGlyph(*code);
    if (!byte) return {std::nullopt, codePointName(*code) + " is not a code page 437 glyph"};
    if (count == bytes.size()) return {std::nullopt, "it has more than 15 characters"};
    bytes[count++] = *byte;
  }
  endAsTyped(bytes, count, read.asWritten);
  return read;
}

bool asciiDescription(std::string_view text, Description& bytes, Description& asWritten) {
  if (text.size() > bytes.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] < ' ' || text[i] > '~') return false;
    bytes[i] = static_cast<std::uint8_t>(text[i]);
  }
  endAsTyped(bytes, text.size(), asWritten);
  return true;
}

const std::vector<std::string>& csvColumnNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list = {"table", "description"};
    for (int k = 1; k <= 4; ++k) list.push_back("field" + std::to_string(k));
    for (int b = 1; b <= 10; ++b) {
      for (const char* name : {"over", "tax", "percent"}) list.push_back(name + std::to_string(b));
    }
    list.emplace_back("sum");
    return list;
  }();
  return names;
}

const std::string& csvColumnName(int column) { return csvColumnNames()[column]; }
