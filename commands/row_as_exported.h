#pragma once
// Whether a row of the CSV is its table as exported, for the sum's rule: a table saved in the file
// since the export is left alone when its row is unchanged.
#include "commands/csv.h"

// The row's sum is true of it, as it stands, or as the export may have written it before the
// sheet or a reader changed what is no edit: trailing blanks dropped from the description, an
// amount's last places moved, bracket 1's bound given back near 0.01.
bool rowAsExported(const CsvTable& row);
