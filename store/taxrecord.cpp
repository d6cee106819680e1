/*
 * Converts a tax table between its struct and its 287 file bytes. Both directions rest on one
 * numbering of the 34 amounts: encodeRecord walks it through amount(k), while decodeRecord spells
 * out the same indices, so a change of order must be made in both.
 */
#include "store/taxrecord.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace {

// Amount k (0 to 33) lies at 15 + 8k: header amounts 0 to 3, then bracket b's LowerBound,
// BaseTax and Percent at 3b + 1 to 3b + 3.
constexpr int amountOffset(int k) { return kDescriptionBytes + 8 * k; }
constexpr int bracketOffset(int b, int field) { return amountOffset(3 * b + 1 + field); }

// Pins the file layout at compile time: field 2 of bracket 6 is amount 21, at 15 + 8 * 21 = 183.
static_assert(std::tuple_size_v<Description> == kDescriptionBytes);
static_assert(amountOffset(0) == 15 && amountOffset(3) == 39);
static_assert(bracketOffset(1, 0) == 47 && bracketOffset(6, 2) == 183);
static_assert(bracketOffset(10, 2) == 279 && amountOffset(kAmountCount) == kRecordBytes);
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8);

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
  // `k` is not checked, and 34 would already reach past the last bracket. For 17, 13 / 3 picks
  // Brackets[4] and 13 % 3 = 1 its BaseTax.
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
  for (int k = 0; k < kAmountCount; ++k) setAmountAt(bytes, k, record.amount(k));
  return bytes;
}

// Field by field, not through amount(k): the commands decode every table of a file.
TaxTableRecord decodeRecord(const RecordBytes& bytes) {
  TaxTableRecord record;
  std::copy_n(bytes.begin(), kDescriptionBytes, record.Description.begin());
  record.HeaderAmount1 = amountAt(bytes, 0);
  record.HeaderAmount2 = amountAt(bytes, 1);
  record.HeaderAmount3 = amountAt(bytes, 2);
  record.HeaderAmount4 = amountAt(bytes, 3);
  // `b` counts from 0 here, from 1 in bracketOffset: 0 reads amounts 4 to 6, 9 reads 31 to 33.
  for (int b = 0; b < 10; ++b)
    record.Brackets[b] = {amountAt(bytes, 3 * b + 4), amountAt(bytes, 3 * b + 5),
                          amountAt(bytes, 3 * b + 6)};
  return record;
}

int tableCountOf(long long lengthBytes) {
  // A partial record at the end is dropped, so 600 bytes hold 2 tables. The limit is applied
  // before the cast, which keeps a huge length from overflowing int.
  return static_cast<int>(std::min<long long>(lengthBytes / kRecordBytes, kMaxTableCount));
}
