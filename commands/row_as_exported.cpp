#include "commands/row_as_exported.h"

#include <cmath>

#include "commands/fingerprint.h"
#include "commands/kept_amount.h"
#include "store/amount_digits.h"

namespace {

int digitCount(double x) { return x == 0 ? 0 : shortestDigits(std::fabs(x)).count; }

// What the export most likely wrote where a reader gave back the cell: the form's bound for a
// bracket-1 cell near 0.01; else the amount of the fewest digits within the reader's noise of
// the cell (the nearest of them), as tables hold amounts of few digits.
double likelyExported(int k, double cell) {
  if (k == kFirstLowerBoundAmount && readsAsOneCent(cell)) return kFirstLowerBound;
  if (!std::isfinite(cell)) return cell;
  double best = cell, up = cell, down = cell;
  int fewest = digitCount(cell);
  for (int step = 0; step < kNoiseUlps; ++step) {
    down = std::nextafter(down, -HUGE_VAL);
    up = std::nextafter(up, HUGE_VAL);
    for (const double x : {down, up}) {
      if (std::isfinite(x) && digitCount(x) < fewest) {
        best = x;
        fewest = digitCount(x);
      }
    }
  }
  return best;
}

}  // namespace

bool rowAsExported(const CsvTable& row) {
  if (!row.sum) return false;
  TaxTableRecord record = decodeRecord(row.bytes);
  record.Description = row.asWritten;
  if (*row.sum == tableFingerprint(row.table, record)) return true;
  for (int k = 0; k < kAmountCount; ++k) record.amount(k) = likelyExported(k, record.amount(k));
  return *row.sum == tableFingerprint(row.table, record);
}
