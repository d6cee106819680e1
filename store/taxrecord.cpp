#include "store/taxrecord.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace {

// Amount k (0 to 33) lies at 15 + 8k: header amounts 0 to 3, then bracket b's LowerBound,
// BaseTax and Percent at 3b + 1 to 3b + 3.
constexpr int amountOffset(int k) { return kDescriptionBytes + 8 * k; }
constexpr int bracketOffset(int b, int field) { return amountOffset(3 * b + 1 + field); }

static_assert(std::tuple_size_v<Description> == kDescriptionBytes);
static_assert(amountOffset(0) == 15 && amountOffset(3) == 39);
static_assert(bracketOffset(1, 0) == 47 && bracketOffset(6, 2) == 183);
static_assert(bracketOffset(10, 2) == 279 && amountOffset(kAmountCount) == kRecordBytes);
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8);

void putAmount(RecordBytes& bytes, int k, double value) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) bytes[amountOffset(k) + i] = static_cast<std::uint8_t>(bits >> 8 * i);
}

double getAmount(const RecordBytes& bytes, int k) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= std::uint64_t{bytes[amountOffset(k) + i]} << 8 * i;
  return std::bit_cast<double>(bits);
}

}  // namespace

double& TaxTableRecord::amount(int k) {
  switch (k) {
    case 0:
      return HeaderAmount1;
    case 1:
      return HeaderAmount2;
    case 2:
      return HeaderAmount3;
    case 3:
      return HeaderAmount4;
    default:
      break;
  }
  TaxBracket& bracket = Brackets[(k - 4) / 3];
  switch ((k - 4) % 3) {
    case 0:
      return bracket.LowerBound;
    case 1:
      return bracket.BaseTax;
    default:
      return bracket.Percent;
  }
}

RecordBytes encodeRecord(const TaxTableRecord& record) {
  RecordBytes bytes{};
  std::copy(record.Description.begin(), record.Description.end(), bytes.begin());
  for (int k = 0; k < kAmountCount; ++k) putAmount(bytes, k, record.amount(k));
  return bytes;
}

TaxTableRecord decodeRecord(const RecordBytes& bytes) {
  TaxTableRecord record;
  std::copy_n(bytes.begin(), kDescriptionBytes, record.Description.begin());
  for (int k = 0; k < kAmountCount; ++k) record.amount(k) = getAmount(bytes, k);
  return record;
}

int tableCountOf(long long lengthBytes) {
  return static_cast<int>(std::min<long long>(lengthBytes / kRecordBytes, kMaxTableCount));
}
