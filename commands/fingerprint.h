#pragma once
// The `sum` column of an export: a fingerprint of a table as exported, over its number, its
// description and every amount at 15 significant digits, so that what a spreadsheet does to the
// amounts leaves it true. Written as "s" and 16 hexadecimal digits, a text that no spreadsheet
// reads as a number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/amount_digits.h"
#include "store/taxrecord.h"

// The fingerprint built field by field, as the export writes them.
class Fingerprint {
 public:
  Fingerprint(int table, const Description& description);
  // One word for each amount: the 15 digits (below 2^50), the exponent (-324 to 308, offset to
  // stay positive), the kind and the sign. Inline, as the export adds 34 for each row.
  void add(const FifteenDigits& amount) { add(wordOf(amount)); }
  void add(std::uint64_t word) { mix(word); }
  static std::uint64_t wordOf(const FifteenDigits& amount) {
    return amount.mantissa | std::uint64_t(amount.exponent + 512) << 50 |
           std::uint64_t{amount.kind} << 60 | std::uint64_t{amount.negative} << 62;
  }
  std::uint64_t value() const { return value_; }

 private:
  // Each word multiplied in and folded, as hashes of the kind do it.
  void mix(std::uint64_t word) {
    value_ = (value_ ^ word) * 0x9E3779B97F4A7C15;
    value_ ^= value_ >> 29;
  }
  std::uint64_t value_ = 0xCBF29CE484222325;
};

std::uint64_t tableFingerprint(int table, const TaxTableRecord& record);
// The same of a record's bytes, read in place.
std::uint64_t tableFingerprint(int table, const RecordBytes& bytes);
std::string sumText(std::uint64_t fingerprint);
// The same into a buffer of kSumTextBytes; returns the end of the text.
inline constexpr std::size_t kSumTextBytes = 17;
char* writeSumText(char* out, std::uint64_t fingerprint);
// The fingerprint of a sum text (blanks around it allowed), or nothing.
std::optional<std::uint64_t> sumFromText(std::string_view text);
