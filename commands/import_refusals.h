#pragma once
// Why an import is refused, said as what happened to the sheet: a row moved to another number,
// a row inserted among the exported ones, a table saved since the export, a description the
// form refuses.
#include <vector>

#include "commands/csv.h"

// A row that would change table `row.table` of `records` but whose sum does not let it: it has
// no sum, or its sum is not the one exported for that table.
CsvError refusalOfChangedRow(const CsvTables& csv, const CsvTable& row,
                             const std::vector<RecordBytes>& records);

// A changed description the form refuses for the row's table number, quoted as the row has it.
CsvError refusedDescription(const CsvTable& row);
