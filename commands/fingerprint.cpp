#include "commands/fingerprint.h"

#include <charconv>

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

Fingerprint::Fingerprint(int table, const Description& description) {
  // The number in the first two bytes, the description after it.
  std::uint64_t words[3] = {static_cast<std::uint64_t>(table) & 0xFFFF, 0, 0};
  for (int i = 0; i < kDescriptionBytes; ++i)
    words[(i + 2) / 8] |= std::uint64_t{description[i]} << (8 * ((i + 2) % 8));
  for (std::uint64_t word : words) mix(word);
}

// One word for each amount: the 15 digits (below 2^50), the exponent (-324 to 308, offset to
// stay positive), the kind and the sign.
void Fingerprint::add(const FifteenDigits& amount) {
  mix(amount.mantissa | std::uint64_t(amount.exponent + 512) << 50 |
      std::uint64_t{amount.kind} << 60 | std::uint64_t{amount.negative} << 62);
}

// Each word multiplied in and folded, as hashes of the kind do it.
void Fingerprint::mix(std::uint64_t word) {
  value_ = (value_ ^ word) * 0x9E3779B97F4A7C15;
  value_ ^= value_ >> 29;
}

std::uint64_t tableFingerprint(int table, const TaxTableRecord& record) {
  Fingerprint fingerprint(table, record.Description);
  for (int k = 0; k < kAmountCount; ++k) fingerprint.add(fifteenDigits(record.amount(k)));
  return fingerprint.value();
}

std::string sumText(std::uint64_t fingerprint) {
  char hex[16];
  const char* end = std::to_chars(hex, hex + sizeof hex, fingerprint, 16).ptr;
  const std::string digits(static_cast<const char*>(hex), end);
  return "s" + std::string(16 - digits.size(), '0') + digits;
}

std::optional<std::uint64_t> sumFromText(std::string_view text) {
  text = trimmed(text);
  if (text.size() != 17 || (text[0] != 's' && text[0] != 'S')) return std::nullopt;
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data() + 1, end, value, 16);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}
