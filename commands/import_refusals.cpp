/*
 * Works out why a changed row is refused and builds the error, which the caller throws. The row's
 * sum is compared with fingerprints of the tables as the file holds them now, and the sums of the
 * other rows with that of the row's own table. This tells a moved or inserted row from a table
 * saved since the export. The row's table must be one the file holds, since its number indexes the
 * records.
 */
#include "commands/import_refusals.h"

#include <string>

#include "commands/fingerprint.h"
#include "store/csv_fields.h"

namespace {

std::string tableName(int table) { return "table " + std::to_string(table); }

std::uint64_t storedSum(const std::vector<RecordBytes>& records, int table) {
  return tableFingerprint(table, decodeRecord(records[table - 1]));
}

// The table other than the row's whose export the row's sum is, as the file holds it; 0 if none.
int exportedAs(const CsvTable& row, const std::vector<RecordBytes>& records) {
  // Reads *row.sum, so the row must have one. Each table is fingerprinted under its own number,
  // which the sum covers, so equal contents under two numbers do not match.
  for (int table = 1; table <= static_cast<int>(records.size()); ++table)
    if (table != row.table && storedSum(records, table) == *row.sum) return table;
  return 0;
}

// Whether another row carries the exported sum of the row's table: the rows were renumbered.
bool renumberedBelow(const CsvTables& csv, const CsvTable& row,
                     const std::vector<RecordBytes>& records) {
  const std::uint64_t sum = storedSum(records, row.table);
  // A row without a sum compares unequal here, as an empty optional never equals a value.
  for (const CsvTable& other : csv.tables)
    if (other.table != row.table && other.sum == sum) return true;
  return false;
}

CsvError withoutSum(const CsvTables& csv, const CsvTable& row,
                    const std::vector<RecordBytes>& records) {
  const std::string table = tableName(row.table);
  // With 5 tables in the file and a row inserted as table 3, the old table 3 now stands as 4 with
  // its old sum; that match gives this message, naming 6 as the next free number.
  if (renumberedBelow(csv, row, records))
    return {row.line, table +
                          " has no sum: a row added in the sheet, with the rows after it "
                          "renumbered; added tables go at the end, the first of them as table " +
                          std::to_string(records.size() + 1) + ", the next free number"};
  return {row.line,
          table + " has no sum, yet the tax file holds it; export again and make the change there"};
}

}  // namespace

CsvError refusalOfChangedRow(const CsvTables& csv, const CsvTable& row,
                             const std::vector<RecordBytes>& records) {
  // Must come first, as exportedAs() needs a sum.
  if (!row.sum) return withoutSum(csv, row, records);
  const std::string table = tableName(row.table);
  // If rows 3 and 4 swapped numbers, the row now numbered 3 carries table 4's sum, and the message
  // names table 4.
  if (const int other = exportedAs(row, records); other != 0)
    return {row.line, table + ": this row is table " + std::to_string(other) +
                          "'s as exported; renumbering tables is not possible through an import"};
  return {row.line, table +
                        " was changed in the tax file since the export; export again and make "
                        "the change there"};
}

CsvError refusedDescription(const CsvTable& row) {
  std::string text = descriptionText(row.asWritten);
  // For an all-blank description the search gives npos, and npos + 1 wraps to 0, so the quotes
  // stand empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return {row.line, tableName(row.table) + ": description \"" + text +
                        "\": the form refuses it from table 3 on: SINGLE, MARRIED or ALL must "
                        "stand from its 4th character"};
}
