/*
 * Computes a table's 64-bit sum from its number, its description and its amounts at fifteen
 * digits, and turns that sum into text and back. Both forms of tableFingerprint feed the same
 * parts in the same order, one from a decoded record, the other straight from its bytes.
 */
#include "commands/fingerprint.h"

#include <algorithm>
#include <bit>
#include <charconv>

#include "store/bits_memo.h"

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Kept by their bits: a file's tables hold the same amounts again and again.
std::uint64_t amountWord(double amount) {
  // One memo per thread, so no lock is needed. The slot is a reference: when the amount is not
  // held, the word is stored through it for the next call.
  thread_local BitsMemo<std::uint64_t, 10> memo;
  bool held = false;
  std::uint64_t& word = memo.slot(std::bit_cast<std::uint64_t>(amount), held);
  if (!held) word = Fingerprint::wordOf(fifteenDigits(amount));
  return word;
}

}  // namespace

Fingerprint::Fingerprint(int table, const Description& description) {
  // The number in the first two bytes, the description after it.
  std::uint64_t words[3] = {static_cast<std::uint64_t>(table) & 0xFFFF, 0, 0};
  // Two bytes are taken by the number, so description[5] fills the top byte of the first word and
  // description[6] starts the second. Each byte is widened before the shift, which goes up to 56.
  for (int i = 0; i < kDescriptionBytes; ++i)
    words[(i + 2) / 8] |= std::uint64_t{description[i]} << (8 * ((i + 2) % 8));
  for (std::uint64_t word : words) mix(word);
}

std::uint64_t tableFingerprint(int table, const TaxTableRecord& record) {
  Fingerprint fingerprint(table, record.Description);
  for (int k = 0; k < kAmountCount; ++k) fingerprint.add(fifteenDigits(record.amount(k)));
  return fingerprint.value();
}

std::uint64_t tableFingerprint(int table, const RecordBytes& bytes) {
  Description description{};
  std::copy_n(bytes.begin(), kDescriptionBytes, description.begin());
  Fingerprint fingerprint(table, description);
  for (int k = 0; k < kAmountCount; ++k) {
    const double amount = amountAt(bytes, k);
    // Most amounts are 0 (or -0, alike at 15 digits), which need no call.
    fingerprint.add(amount == 0 ? Fingerprint::wordOf(FifteenDigits{}) : amountWord(amount));
  }
  return fingerprint.value();
}

char* writeSumText(char* out, std::uint64_t fingerprint) {
  *out++ = 's';
  // Highest four bits first, with leading zeros kept: 42 becomes "s000000000000002a". The length
  // is thus always the 17 characters that sumFromText asks for; no terminating null is written.
  for (int shift = 60; shift >= 0; shift -= 4)
    *out++ = "0123456789abcdef"[(fingerprint >> shift) & 15];
  return out;
}

std::string sumText(std::uint64_t fingerprint) {
  char text[kSumTextBytes];
  return {text, writeSumText(text, fingerprint)};
}

std::optional<std::uint64_t> sumFromText(std::string_view text) {
  text = trimmed(text);
  if (text.size() != 17 || (text[0] != 's' && text[0] != 'S')) return std::nullopt;
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data() + 1, end, value, 16);
  // from_chars stops quietly at the first character that is no hex digit, so the end must be
  // checked too. Sixteen digits cannot overflow the value.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}
