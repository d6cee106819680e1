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
  void add(const FifteenDigits& amount);
  std::uint64_t value() const { return value_; }

 private:
  void mix(std::uint64_t word);
  std::uint64_t value_ = 0xCBF29CE484222325;
};

std::uint64_t tableFingerprint(int table, const TaxTableRecord& record);
std::string sumText(std::uint64_t fingerprint);
// The fingerprint of a sum text (blanks around it allowed), or nothing.
std::optional<std::uint64_t> sumFromText(std::string_view text);
