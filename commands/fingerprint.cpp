#include "commands/fingerprint.h"

#include <charconv>

#include "commands/amount_digits.h"

namespace {

// FNV-1a, 64 bits.
class Hash {
 public:
  void add(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      value_ ^= (value >> (8 * i)) & 0xFF;
      value_ *= 0x100000001B3;
    }
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xCBF29CE484222325;
};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::uint64_t tableFingerprint(int table, const TaxTableRecord& record) {
  Hash hash;
  hash.add(static_cast<std::uint64_t>(table), 2);
  for (std::uint8_t byte : record.Description) hash.add(byte, 1);
  for (int k = 0; k < kAmountCount; ++k) {
    const FifteenDigits f = fifteenDigits(record.amount(k));
    hash.add(f.kind | (f.negative ? 0x80u : 0u), 1);
    hash.add(f.mantissa, 7);
    hash.add(static_cast<std::uint16_t>(f.exponent), 2);
  }
  return hash.value();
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
