#include "commands/calc.h"

#include <cmath>

#include "commands/csv.h"
#include "commands/csv_fields.h"
#include "platform/amount/amount_text.h"
#include "store/taxstore.h"

namespace {

constexpr double kLargestCents = 1e15;
constexpr std::string_view kCentsPicture = "################.##";

int tableNumberOf(std::string_view text) {
  std::optional<long long> number = wholeNumberFromText(text);
  if (!number || *number < 1 || *number > kMaxTableCount)
    throw CommandError("--calc: \"" + std::string(text) + "\" is not a table number");
  return static_cast<int>(*number);
}

double wageOf(std::string_view text) {
  std::optional<double> wage = amountFromText(text);
  if (!wage || !std::isfinite(*wage) || *wage < 0)
    throw CommandError("--calc: \"" + std::string(text) + "\" is not an annual wage");
  return *wage;
}

}  // namespace

int bracketsInUse(const TaxTableRecord& record) {
  int used = 1;
  while (used < 10 && record.Brackets[used].LowerBound != 0) ++used;
  return used;
}

Withholding withholding(const TaxTableRecord& record, double wage) {
  Withholding result;
  const int used = bracketsInUse(record);
  while (result.bracket < used && wage > record.Brackets[result.bracket].LowerBound)
    ++result.bracket;
  if (result.bracket == 0) return result;
  const TaxBracket& b = record.Brackets[result.bracket - 1];
  result.tax = b.BaseTax + b.Percent / 100 * (wage - b.LowerBound);
  return result;
}

std::string centsText(double amount) {
  if (!(std::fabs(amount) < kLargestCents)) return amountText(amount);
  std::string text = PICTEXT(kCentsPicture, {amount});
  return text.substr(text.find_first_not_of(' '));
}

int runCalc(std::string_view table, std::string_view wage, std::string_view dir,
            const CommandIo& io) {
  const int n = tableNumberOf(table);
  const double annualWage = wageOf(wage);
  TaxStore file;
  openCommandTaxFile(file, dir, io, false);
  TaxStore::ReadLock reading(file);
  const int count = file.tableCount();
  if (n > count)
    throw CommandError("no table " + std::to_string(n) + ": " + file.name() + ": it holds " +
                       std::to_string(count) + (count == 1 ? " table" : " tables"));
  RecordBytes bytes{};
  file.read(n, 0, bytes);
  const Withholding w = withholding(decodeRecord(bytes), annualWage);
  const std::string bracket =
      w.bracket == 0 ? "not over bracket 1" : "bracket " + std::to_string(w.bracket);
  writeOut(io, centsText(w.tax) + " (" + bracket + ")\n");
  flushOut(io);
  return 0;
}
