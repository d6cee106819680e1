#include "commands/import_plan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "commands/fingerprint.h"
#include "commands/import_refusals.h"
#include "commands/kept_amount.h"
#include "commands/kept_description.h"
#include "commands/row_as_exported.h"
#include "store/csv_fields.h"
#include "store/descriptionrule.h"

namespace {

// Every table's number must be one the file holds or the next free one, as the rows add them.
void checkNumbers(const std::vector<CsvTable>& tables, int count) {
  for (const CsvTable& t : tables) {
    if (t.table > count + 1)
      throw CsvError(t.line, "table " + std::to_string(t.table) + " is further on than " +
                                 std::to_string(count + 1) + ", the next free number");
    if (t.table == count + 1) ++count;
  }
}

Description descriptionIn(const RecordBytes& bytes) {
  Description d{};
  std::copy_n(bytes.begin(), kDescriptionBytes, d.begin());
  return d;
}

bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The cells, where a spreadsheet cannot have meant to change the stored table, keep it.
RecordBytes merged(const RecordBytes& stored, const CsvTable& row) {
  RecordBytes after = row.bytes;
  if (sameOnceTrimmed(row.asWritten, descriptionIn(stored)))
    std::copy_n(stored.begin(), kDescriptionBytes, after.begin());
  for (int k = 0; k < kAmountCount; ++k)
    setAmountAt(after, k, keptAmount(k, amountAt(row.bytes, k), amountAt(stored, k)));
  return after;
}

// An added table as written, but for bracket 1's 0.01, unless the row is one exported as it
// stands (its sum still true).
RecordBytes added(const CsvTable& row) {
  RecordBytes bytes = row.bytes;
  if (readsAsOneCent(amountAt(bytes, kFirstLowerBoundAmount)) && !rowAsExported(row))
    setAmountAt(bytes, kFirstLowerBoundAmount, kFirstLowerBound);
  return bytes;
}

// A table the file holds and the row would change: whether a save since the export stands in
// the way (kLeftAlone), or refuses the import.
TableImport::Kind sinceTheExport(const CsvTables& csv, const CsvTable& row,
                                 const std::vector<RecordBytes>& records) {
  if (!csv.withSum) return TableImport::kChanged;
  if (row.sum && *row.sum == tableFingerprint(row.table, decodeRecord(records[row.table - 1])))
    return TableImport::kChanged;
  if (rowAsExported(row)) return TableImport::kLeftAlone;
  throw refusalOfChangedRow(csv, row, records);
}

// A description the row changes must be one the form would save for that table.
void checkDescription(const CsvTable& row, const RecordBytes& before, const RecordBytes& after) {
  const Description now = descriptionIn(after);
  if (now != descriptionIn(before) && !DescriptionRule(row.table, now))
    throw refusedDescription(row);
}

void planRow(const CsvTables& csv, const CsvTable& row, const std::vector<RecordBytes>& records,
             ImportPlan& plan) {
  TableImport t{TableImport::kAdded, row.table, -1};
  if (row.table > static_cast<int>(records.size())) {
    t.write = static_cast<int>(plan.writes.size());
    plan.writes.push_back({row.table, added(row), std::nullopt});
    plan.tables.push_back(t);
    return;
  }
  const RecordBytes& before = records[row.table - 1];
  RecordBytes after = merged(before, row);
  t.kind = after == before ? TableImport::kUnchanged : sinceTheExport(csv, row, records);
  if (t.kind == TableImport::kChanged) {
    checkDescription(row, before, after);
    t.write = static_cast<int>(plan.writes.size());
    plan.writes.push_back({row.table, after, before});
  }
  if (t.kind == TableImport::kLeftAlone) {
    t.write = static_cast<int>(plan.leftAlone.size());
    plan.leftAlone.push_back(before);
  }
  plan.tables.push_back(t);
}

std::string trimmedDescription(const Description& description) {
  std::string text = descriptionText(description);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

void describeCells(const RecordBytes& old, const RecordBytes& now, const std::string& name,
                   std::vector<std::string>& lines) {
  const TaxTableRecord before = decodeRecord(old), after = decodeRecord(now);
  if (before.Description != after.Description)
    lines.push_back(name + "description \"" + descriptionText(before.Description) + "\" -> \"" +
                    descriptionText(after.Description) + "\"");
  for (int k = 0; k < kAmountCount; ++k) {
    if (sameBits(before.amount(k), after.amount(k))) continue;
    lines.push_back(name + csvColumnName(2 + k) + " " + amountText(before.amount(k)) + " -> " +
                    amountText(after.amount(k)));
  }
}

std::string nameOf(int table, const RecordBytes& bytes) {
  return "table " + std::to_string(table) + " \"" +
         trimmedDescription(decodeRecord(bytes).Description) + "\": ";
}

}  // namespace

ImportPlan planImport(const CsvTables& csv, const std::vector<RecordBytes>& records) {
  checkNumbers(csv.tables, static_cast<int>(records.size()));
  ImportPlan plan;
  plan.tables.reserve(csv.tables.size());
  plan.writes.reserve(csv.tables.size());
  for (const CsvTable& row : csv.tables) planRow(csv, row, records, plan);
  return plan;
}

std::vector<std::string> describeImport(const ImportPlan& plan) {
  std::vector<std::string> lines;
  for (const TableImport& t : plan.tables) {
    if (t.kind == TableImport::kAdded)
      lines.push_back(nameOf(t.table, plan.writes[t.write].bytes) + "added");
    if (t.kind == TableImport::kLeftAlone)
      lines.push_back(nameOf(t.table, plan.leftAlone[t.write]) +
                      "left as it is: changed in the tax file since the export");
    if (t.kind == TableImport::kChanged) {
      const RecordWrite& w = plan.writes[t.write];
      describeCells(*w.expected, w.bytes, nameOf(t.table, *w.expected), lines);
    }
  }
  return lines;
}

std::string importSummary(const ImportPlan& plan) {
  int counts[4] = {};
  for (const TableImport& t : plan.tables) ++counts[t.kind];
  std::string summary = plural(counts[TableImport::kChanged], "table", "tables") + " changed, " +
                        std::to_string(counts[TableImport::kAdded]) + " added, " +
                        std::to_string(counts[TableImport::kUnchanged]) + " unchanged";
  if (counts[TableImport::kLeftAlone] > 0)
    summary += ", " + std::to_string(counts[TableImport::kLeftAlone]) +
               " left as saved in the tax file since the export";
  return summary;
}
