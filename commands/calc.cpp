/*
 * Computes the withholding of an annual wage from one table record and prints it with its bracket.
 * runCalc checks the typed arguments before it opens the file, copies the record under a read
 * lock, and calculates after releasing it. The arithmetic runs in Decimal, so binary rounding of
 * the stored doubles does not reach the cents; amounts that are not finite are stopped before
 * conversion. Bracket numbers count from 1, array indexes from 0.
 */
#include "commands/calc.h"

#include <cmath>

#include "commands/csv.h"
#include "platform/amount/amount_text.h"
#include "store/csv_fields.h"
#include "store/taxstore.h"

namespace {

constexpr double kLargestCents = 1e15;
constexpr std::string_view kCentsPicture = "################.##";
constexpr int kMostWageDigits = 15;

int tableNumberOf(std::string_view text) {
  std::optional<long long> number = wholeNumberFromText(text);
  if (!number || *number < 1 || *number > kMaxTableCount)
    throw CommandError("--calc: \"" + std::string(text) + "\" is not a table number");
  return static_cast<int>(*number);
}

// "bracket 2: the base tax is not a number", or nothing for a finite amount.
void checkFinite(int bracket, const char* name, double x) {
  if (std::isfinite(x)) return;
  throw CommandError("bracket " + std::to_string(bracket) + ": the " + name +
                     (std::isnan(x) ? " is not a number" : " is infinite"));
}

// Whether the wage is over the bound; an infinite bound as itself.
bool isOver(const Decimal& wage, double bound, int bracket) {
  // A NaN would compare false and quietly end the climb through the brackets, so it throws. Minus
  // infinity is below every wage, plus infinity above every wage.
  if (std::isnan(bound)) checkFinite(bracket, "lower bound", bound);
  if (std::isinf(bound)) return bound < 0;
  return compare(wage, Decimal::fromAmount(bound)) > 0;
}

}  // namespace

// Bracket 1 counts even when its lower bound is 0. Bounds 0.01, 2000, 8000, 0 give 3; with no 0
// the count stops at 10. A NaN differs from 0, so its bracket counts as in use.
int bracketsInUse(const TaxTableRecord& record) {
  int used = 1;
  while (used < 10 && record.Brackets[used].LowerBound != 0) ++used;
  return used;
}

Withholding withholding(const TaxTableRecord& record, const Decimal& wage) {
  Withholding result{"0.00", 0};
  const int used = bracketsInUse(record);
  // result.bracket is the number of bounds passed so far, and so also the index of the next one.
  // With bounds 0.01, 2000 and 8000, a wage of exactly 8000 stops in bracket 2.
  while (result.bracket < used &&
         isOver(wage, record.Brackets[result.bracket].LowerBound, result.bracket + 1))
    ++result.bracket;
  if (result.bracket == 0) return result;
  const TaxBracket& b = record.Brackets[result.bracket - 1];
  // isOver lets a bound of minus infinity through, so the bound is checked again before it becomes
  // a Decimal.
  checkFinite(result.bracket, "lower bound", b.LowerBound);
  checkFinite(result.bracket, "base tax", b.BaseTax);
  checkFinite(result.bracket, "percent", b.Percent);
  // Base tax 600, 15 percent over 8000 and a wage of 10000 give 600 + 2000 * 0.15 = 900.00.
  const Decimal excess = wage - Decimal::fromAmount(b.LowerBound);
  const Decimal tax =
      Decimal::fromAmount(b.BaseTax) + excess * Decimal::fromAmount(b.Percent).hundredths();
  result.tax = tax.centsText();
  return result;
}

Decimal annualWage(std::string_view text) {
  const std::string quoted = "--calc: \"" + std::string(text) + "\" ";
  std::optional<double> read = amountFromText(text);
  // For a blank text both searches return npos: min turns the first into the text's length, and
  // adding 1 wraps the second to 0, so the result is empty.
  std::string_view trimmed = text.substr(std::min(text.find_first_not_of(" \t"), text.size()));
  trimmed = trimmed.substr(0, trimmed.find_last_not_of(" \t") + 1);
  std::optional<Decimal> wage = Decimal::fromText(trimmed);
  // The text must pass both readers: the double shows it is finite and catches a minus sign on
  // zero, the Decimal keeps the exact digits.
  if (!read || !std::isfinite(*read) || !wage || wage->isNegative() || std::signbit(*read))
    throw CommandError(quoted + "is not an annual wage");
  if (wage->digitsBeforePoint() > kMostWageDigits)
    throw CommandError(quoted +
                       "has more than 15 digits before the point, more than any wage "
                       "the form holds");
  return *wage;
}

std::string centsText(double amount) {
  // Written as a negation so that a NaN, for which every comparison is false, also takes this
  // branch.
  if (!(std::fabs(amount) < kLargestCents)) return amountText(amount);
  std::string text = PICTEXT(kCentsPicture, {amount});
  return text.substr(text.find_first_not_of(' '));
}

int runCalc(std::string_view table, std::string_view wage, std::string_view dir,
            const CommandIo& io) {
  const int n = tableNumberOf(table);
  const Decimal annual = annualWage(wage);
  TaxStore file;
  openCommandTaxFile(file, dir, io, false);
  RecordBytes bytes{};
  {
    TaxStore::ReadLock reading(file);
    const int count = file.tableCount();
    if (n > count)
      throw CommandError("no table " + std::to_string(n) + ": " + file.name() + ": it holds " +
                         std::to_string(count) + (count == 1 ? " table" : " tables"));
    file.read(n, 0, bytes);
  }
  Withholding w;
  try {
    w = withholding(decodeRecord(bytes), annual);
  } catch (const CommandError& error) {
    // Adds the table in front of the bracket: "table 3, bracket 2: the base tax is not a number".
    throw CommandError("table " + std::to_string(n) + ", " + error.what());
  }
  const std::string bracket =
      w.bracket == 0 ? "not over bracket 1" : "bracket " + std::to_string(w.bracket);
  writeOut(io, w.tax + " (" + bracket + ")\n");
  flushOut(io);
  return 0;
}
