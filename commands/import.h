#pragma once
// --import: tables from CSV into QUORBEL.TAX.
#include <string_view>
#include <vector>

#include "commands/command_io.h"
#include "commands/csv.h"

class TaxStore;

// One write of the store, as the screen's save is: each table replaces the record of its number,
// or is added when its number is the next free one; a number further on throws CsvError before
// anything is written. All of it is written, or none of it.
void importTables(TaxStore& file, const std::vector<CsvTable>& tables);

// FILE "-" is standard input. The wait for another program's lock gives up after waitMs (-1:
// never).
int runImport(std::string_view csvFile, std::string_view dir, long long waitMs,
              const CommandIo& io);
