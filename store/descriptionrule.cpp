/*
 * Decides whether a description suits its table by comparing bytes from offset 3; whatever follows
 * the matched word is not looked at, so "07 ALL X" passes for table 7.
 */
#include "store/descriptionrule.h"

#include <algorithm>
#include <string_view>

namespace {

bool matchesAt(const Description& text, int from, std::string_view word) {
  return std::equal(word.begin(), word.end(), text.begin() + from,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

bool DescriptionRule(int tableNumber, const Description& d) {
  if (tableNumber == 1 || tableNumber == 2) return true;
  return matchesAt(d, 3, "SINGLE") || matchesAt(d, 3, "MARRIED") || matchesAt(d, 3, "ALL");
}
