#pragma once
// What an import does to each table, decided from the CSV and the file as it is now, before
// anything is written.
#include <string>
#include <vector>

#include "commands/csv.h"
#include "store/taxstore.h"

struct TableImport {
  enum Kind { kUnchanged, kChanged, kAdded, kLeftAlone } kind = kUnchanged;
  int table = 0;
  int row = 0;      // its row of the CSV, and so its record there
  int before = -1;  // where the plan keeps its old bytes, when changed or left alone
};

struct ImportPlan {
  std::vector<TableImport> tables;  // in the CSV's order
  std::vector<RecordBytes> before;  // the old bytes of the tables changed or left alone
};

// `records`: the file's whole records now, record n at n - 1. The CSV's records become what is
// written: what a spreadsheet cannot have meant to change keeps the stored bytes (kept_amount.h,
// kept_description.h), and bracket 1's lower bound reading as 0.01 becomes the form's fixed value.
// Where the CSV has sums, a table saved since the export is left as it is when its row is
// unchanged, and refuses the import (CsvError) when the row was changed too. A number past the next
// free one refuses it as well.
ImportPlan planImport(CsvTables& csv, std::vector<RecordBytes> records);
// The writes of the tables changed and added, straight from the CSV's records: tables that follow
// each other there are written with one call. A changed table's old bytes are the plan's, read
// under the write's lock.
std::vector<RecordWrite> importWrites(const ImportPlan& plan, const CsvTables& csv);

// One line per table added, changed or left alone, and one per changed cell:
// table 3 "03 SINGLE": tax4 5270 -> 5280
std::vector<std::string> describeImport(const ImportPlan& plan, const CsvTables& csv);
// "2 tables changed, 1 added, 5 unchanged", and those left alone.
std::string importSummary(const ImportPlan& plan);
