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
  int write = -1;  // the index of its write, when changed or added
};

struct ImportPlan {
  std::vector<TableImport> tables;  // in the CSV's order
  // A changed table's write expects the bytes the file held when the plan was made.
  std::vector<RecordWrite> writes;
  std::vector<RecordBytes> leftAlone;  // the tables left alone, as the file holds them
};

// `records`: the file's whole records now. A cell alike at 15 significant digits to the stored
// amount keeps the stored bytes, and bracket 1's lower bound reading as 0.01 becomes the form's
// fixed value. Where the CSV has sums, a table saved since the export is left as it is when its
// row is unchanged, and refuses the import (CsvError) when the row was changed too. A number past
// the next free one refuses it as well.
ImportPlan planImport(const CsvTables& csv, const std::vector<RecordBytes>& records);

// One line per table added, changed or left alone, and one per changed cell:
// table 3 "03 SINGLE": tax4 5270 -> 5280
std::vector<std::string> describeImport(const ImportPlan& plan);
// "2 tables changed, 1 added, 5 unchanged", and those left alone.
std::string importSummary(const ImportPlan& plan);
