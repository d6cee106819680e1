#include "commands/import_plan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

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

// The cells, where a spreadsheet cannot have meant to change the stored table, keep it. The row
// as read goes to `asRead` before its first cell changes: most rows change none.
void keepStored(RecordBytes& cells, const CsvTable& row, const RecordBytes& stored,
                std::optional<RecordBytes>& asRead) {
  const auto keep = [&](int at, const void* bytes, std::size_t count) {
    if (std::memcmp(cells.data() + at, bytes, count) == 0) return;
    if (!asRead) asRead = cells;
    std::memcpy(cells.data() + at, bytes, count);
  };
  if (sameOnceTrimmed(row.asWritten, descriptionIn(stored)))
    keep(0, stored.data(), kDescriptionBytes);
  // Most cells hold the stored amount's very bytes: only the others are looked at.
  for (int k = 0; k < kAmountCount; ++k) {
    const int at = kDescriptionBytes + 8 * k;
    if (std::memcmp(cells.data() + at, stored.data() + at, 8) == 0) continue;
    const std::uint64_t kept = littleEndian(
        std::bit_cast<std::uint64_t>(keptAmount(k, amountAt(cells, k), amountAt(stored, k))));
    keep(at, &kept, sizeof kept);
  }
}

// An added table as written, but for bracket 1's 0.01, unless the row is one exported as it
// stands (its sum still true). A bound that is the form's already costs no sum.
void keepAdded(RecordBytes& cells, const CsvTable& row) {
  const double bound = amountAt(cells, kFirstLowerBoundAmount);
  if (sameBits(bound, kFirstLowerBound)) return;
  if (readsAsOneCent(bound) && !rowAsExported(row, cells))
    setAmountAt(cells, kFirstLowerBoundAmount, kFirstLowerBound);
}

// A table the file holds and the row would change: whether a save since the export stands in
// the way (kLeftAlone), or refuses the import. `cells`: the row as read.
TableImport::Kind sinceTheExport(const CsvTables& csv, const CsvTable& row,
                                 const RecordBytes& cells,
                                 const std::vector<RecordBytes>& records) {
  if (!csv.withSum) return TableImport::kChanged;
  if (row.sum && *row.sum == tableFingerprint(row.table, records[row.table - 1]))
    return TableImport::kChanged;
  if (rowAsExported(row, cells)) return TableImport::kLeftAlone;
  throw refusalOfChangedRow(csv, row, records);
}

// A description the row changes must be one the form would save for that table.
void checkDescription(const CsvTable& row, const RecordBytes& before, const RecordBytes& after) {
  const Description now = descriptionIn(after);
  if (now != descriptionIn(before) && !DescriptionRule(row.table, now))
    throw refusedDescription(row);
}

// The row's record in the CSV becomes what is written; the plan keeps the old bytes of a table
// that changes or is left alone.
void planRow(CsvTables& csv, int i, const std::vector<RecordBytes>& records, ImportPlan& plan) {
  const CsvTable& row = csv.tables[i];
  RecordBytes& cells = csv.records[i];
  TableImport& t = plan.tables.emplace_back(TableImport{TableImport::kAdded, row.table, i, -1});
  if (row.table > static_cast<int>(records.size())) {
    keepAdded(cells, row);
    return;
  }
  const RecordBytes& before = records[row.table - 1];
  std::optional<RecordBytes> asRead;
  keepStored(cells, row, before, asRead);
  t.kind = cells == before ? TableImport::kUnchanged
                           : sinceTheExport(csv, row, asRead ? *asRead : cells, records);
  if (t.kind == TableImport::kUnchanged) return;
  if (t.kind == TableImport::kChanged) checkDescription(row, before, cells);
  t.before = row.table - 1;  // its record, until keepOldBytes moves it
}

// The old bytes of the tables changed or left alone moved to the front of the file's records, in
// the file's order: no table's place lies after its record, so none is overwritten before it is
// moved, and nothing at all moves when every table changes.
void keepOldBytes(ImportPlan& plan, std::vector<RecordBytes>& records) {
  std::vector<TableImport*> kept;
  for (TableImport& t : plan.tables)
    if (t.before >= 0) kept.push_back(&t);
  const auto byRecord = [](const TableImport* a, const TableImport* b) {
    return a->before < b->before;
  };
  if (!std::is_sorted(kept.begin(), kept.end(), byRecord))
    std::sort(kept.begin(), kept.end(), byRecord);
  for (std::size_t place = 0; place < kept.size(); ++place) {
    const auto record = static_cast<std::size_t>(kept[place]->before);
    if (record != place) records[place] = records[record];
    kept[place]->before = static_cast<int>(place);
  }
  records.resize(kept.size());
  if (kept.size() <= records.capacity() / 2) records.shrink_to_fit();
  plan.before = std::move(records);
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

ImportPlan planImport(CsvTables& csv, std::vector<RecordBytes> records) {
  checkNumbers(csv.tables, static_cast<int>(records.size()));
  ImportPlan plan;
  plan.tables.reserve(csv.tables.size());
  for (std::size_t i = 0; i < csv.tables.size(); ++i)
    planRow(csv, static_cast<int>(i), records, plan);
  keepOldBytes(plan, records);
  return plan;
}

std::vector<RecordWrite> importWrites(const ImportPlan& plan, const CsvTables& csv) {
  std::vector<RecordWrite> writes;
  writes.reserve(plan.tables.size());
  for (const TableImport& t : plan.tables)
    if (t.kind == TableImport::kChanged || t.kind == TableImport::kAdded)
      writes.push_back({t.table, &csv.records[t.row], nullptr,
                        t.kind == TableImport::kChanged ? &plan.before[t.before] : nullptr});
  return writes;
}

std::vector<std::string> describeImport(const ImportPlan& plan, const CsvTables& csv) {
  std::vector<std::string> lines;
  for (const TableImport& t : plan.tables) {
    const RecordBytes& now = csv.records[t.row];
    if (t.kind == TableImport::kAdded) lines.push_back(nameOf(t.table, now) + "added");
    if (t.kind == TableImport::kLeftAlone)
      lines.push_back(nameOf(t.table, plan.before[t.before]) +
                      "left as it is: changed in the tax file since the export");
    if (t.kind == TableImport::kChanged) {
      const RecordBytes& old = plan.before[t.before];
      describeCells(old, now, nameOf(t.table, old), lines);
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
