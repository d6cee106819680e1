#pragma once
// --import: tables from CSV into QUORBEL.TAX.
#include <string_view>
#include <vector>

#include "app/command_io.h"
#include "app/csv.h"

class RecordFile;

// Under the file's lock, as the interactive save takes it: each table replaces the record of its
// number, or is added when its number is the next free one; a number further on throws
// CsvError before anything is written. Then each changed record is written as a save writes
// one; when a write fails, the records already written are put back and the file cut back to
// its old length, and the failure is thrown.
void importTables(RecordFile& file, const std::vector<CsvTable>& tables);

// FILE "-" is standard input.
int runImport(std::string_view csvFile, std::string_view dir, const CommandIo& io);
