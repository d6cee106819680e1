#include "commands/check.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "commands/calc.h"
#include "commands/check_sharing.h"
#include "commands/file_tables.h"
#include "platform/text/cp437.h"
#include "store/csv_fields.h"
#include "store/descriptionrule.h"
#include "store/taxrecord.h"
#include "store/taxstore.h"

namespace {

constexpr std::uint64_t kFirstLowerBoundBits = 0x3F847AE140000000;  // 0.01 as a single, widened
// Published schedules give base taxes to the cent, computed from lower bounds that they print
// rounded to whole units: each bound's rounding by up to half a unit moves the expected base tax
// by up to half the percent in cents. The rest allows for the rounding of the sum itself.
constexpr double kCentTolerance = 0.01;
constexpr double kRelativeSlack = 1e-9;

// Where in a table a finding lies: "bracket 3", "Field 2", or the table as a whole. Its text is
// made only for a finding: most amounts pass.
struct Where {
  const char* kind = nullptr;
  int number = 0;
};
Where bracketName(int b) { return {"bracket ", b}; }

class TableFindings {
 public:
  TableFindings(int table, const TaxTableRecord& record) : table_(table), record_(record) {}

  void add(Where where, const std::string& what) {
    std::string line = name();
    if (where.kind) line += where.kind + std::to_string(where.number) + ": ";
    lines_.push_back(line + what);
  }
  const TaxTableRecord& record() const { return record_; }
  std::vector<std::string> lines() && { return std::move(lines_); }

 private:
  std::string name() const {
    std::string description =
        cp437::toUtf8(std::string(record_.Description.begin(), record_.Description.end()));
    description.erase(description.find_last_not_of(' ') + 1);
    return "table " + std::to_string(table_) + " \"" + description + "\": ";
  }

  int table_;
  const TaxTableRecord& record_;
  std::vector<std::string> lines_;
};

// What is wrong with an amount, or nothing.
const char* amountProblem(double x, bool percentInUse) {
  if (std::isnan(x)) return "is not a number";
  if (std::isinf(x)) return "is infinite";
  if (percentInUse && (x < 0 || x > 100)) return "is outside 0 to 100";
  if (x < 0) return "is negative";
  return nullptr;
}

// The texts of a finding are made only for a finding: most amounts pass.
void checkAmount(TableFindings& f, Where where, const char* name, double x, bool percentInUse) {
  const char* problem = amountProblem(x, percentInUse);
  if (problem) f.add(where, std::string("the ") + name + " " + amountText(x) + " " + problem);
}

void checkFirstLowerBound(TableFindings& f) {
  const double bound = f.record().Brackets[0].LowerBound;
  if (std::bit_cast<std::uint64_t>(bound) != kFirstLowerBoundBits)
    f.add(bracketName(1),
          "the lower bound is " + amountText(bound) +
              ", not the form's fixed 0.009999999776482582 (0.01 in single precision)");
}

bool allFinite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Bracket b (2 and on, in use) against the one before it.
void checkContinuation(TableFindings& f, int b) {
  const TaxBracket& before = f.record().Brackets[b - 2];
  const TaxBracket& here = f.record().Brackets[b - 1];
  if (!allFinite(
          {before.LowerBound, before.BaseTax, before.Percent, here.LowerBound, here.BaseTax}))
    return;
  if (here.LowerBound <= before.LowerBound)
    f.add(bracketName(b), "the lower bound " + amountText(here.LowerBound) +
                              " does not rise above bracket " + std::to_string(b - 1) + "'s " +
                              amountText(before.LowerBound));
  const double expected =
      before.BaseTax + (here.LowerBound - before.LowerBound) * before.Percent / 100;
  const double tolerance = kCentTolerance + before.Percent / 100;
  if (std::fabs(here.BaseTax - expected) > tolerance + kRelativeSlack * (1 + std::fabs(expected)))
    f.add(bracketName(b), "the base tax " + amountText(here.BaseTax) +
                              " does not continue bracket " + std::to_string(b - 1) + ": " +
                              centsText(expected) + " expected");
}

void checkBrackets(TableFindings& f) {
  const int used = bracketsInUse(f.record());
  for (int b = 1; b <= 10; ++b) {
    const TaxBracket& bracket = f.record().Brackets[b - 1];
    if (b == 1) checkFirstLowerBound(f);
    checkAmount(f, bracketName(b), "lower bound", bracket.LowerBound, false);
    checkAmount(f, bracketName(b), "base tax", bracket.BaseTax, false);
    checkAmount(f, bracketName(b), "percent", bracket.Percent, b <= used);
    if (b >= 2 && b <= used) checkContinuation(f, b);
    if (b > used + 1 && bracket.LowerBound != 0)
      f.add(bracketName(b), "the lower bound " + amountText(bracket.LowerBound) +
                                " comes after the unused bracket " + std::to_string(used + 1) +
                                " (lower bound 0), so the bracket is never used");
  }
}

}  // namespace

std::vector<std::string> checkTable(int table, const TaxTableRecord& record) {
  TableFindings f(table, record);
  if (!DescriptionRule(table, record.Description))
    f.add({},
          "the form refuses this description from table 3 on: SINGLE, MARRIED or ALL "
          "must stand from its 4th character");
  for (int k = 0; k < 4; ++k) checkAmount(f, {"Field ", k + 1}, "amount", record.amount(k), false);
  checkBrackets(f);
  return std::move(f).lines();
}

int runCheck(std::string_view dir, const CommandIo& io) {
  TaxStore file;
  openCommandTaxFile(file, dir, io, false);
  std::string text;
  const FileShape shape = forEachRecord(file, [&](int n, const RecordBytes& bytes) {
    for (const std::string& line : checkTable(n, decodeRecord(bytes))) text += line + "\n";
  });
  for (const auto& finding :
       {strayBytesFinding(shape, file.name()), tooManyFinding(shape, file.name())})
    if (finding) text += *finding + "\n";
  for (const std::string& finding : sharingFindings(file)) text += finding + "\n";
  writeOut(io, text);
  flushOut(io);
  return text.empty() ? 0 : 1;
}
