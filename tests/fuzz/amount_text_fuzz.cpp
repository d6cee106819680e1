// TEXTNUM on any text, PICTEXT on any picture with the number read and with raw doubles.
// Input: the picture, a line feed, the text (without a line feed the input is both).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/amount/amount_text.h"

namespace {

constexpr std::size_t kLongestPicture = 512;
constexpr std::size_t kMostValues = 8;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

// What NUMTEXT shows reads back as the same amount, give or take its 16-digit rounding. (Not
// always the same text: a power of ten read back can fall just below it.)
void checkReadBack(double x) {
  if (!std::isfinite(x)) return;
  const double read = TEXTNUM(NUMTEXT(x));
  // The 16 digits of the largest doubles round past the last finite one.
  if (std::isinf(read)) return;
  check(std::fabs(read - x) <= std::max(std::fabs(x) * 1e-15, 5e-324));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  const std::string_view picture = input.substr(0, std::min(cut, kLongestPicture));
  const std::string_view text = cut == std::string_view::npos ? input : input.substr(cut + 1);

  const double read = TEXTNUM(text);
  check(!std::isnan(read));
  std::vector<PicNumber> values{read};
  if (size >= 2) values.emplace_back(static_cast<int>(data[0] << 8 | data[1]) - 32768);
  for (std::size_t i = 0; i + sizeof(double) <= text.size() && values.size() < kMostValues;
       i += sizeof(double)) {
    double raw;
    std::memcpy(&raw, text.data() + i, sizeof raw);
    values.emplace_back(raw);
  }
  PICTEXT(picture, values);
  for (const PicNumber& v : values) {
    checkReadBack(v.value);
    check(EDITTEXT(v.value, static_cast<int>(size % 24)).size() == size % 24);
  }
  return 0;
}
