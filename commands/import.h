#pragma once
// --import: tables from CSV into QUORBEL.TAX.
#include <string_view>

#include "commands/command_io.h"
#include "commands/csv.h"
#include "commands/import_plan.h"

class TaxStore;

// One write of the store, as the screen's save is, planned under its lock from the file as it is
// then (planImport); a refused plan throws CsvError before anything is written. All of it is
// written, or none of it, straight from the CSV's records, which the plan made what is written.
ImportPlan importTables(TaxStore& file, CsvTables csv);
// The plan from the file as it is, under a shared lock; nothing is written.
ImportPlan previewImport(TaxStore& file, CsvTables& csv);

struct ImportOptions {
  long long waitMs = -1;  // the wait for another program's lock gives up after it; -1: never
  bool dryRun = false;    // list the changes on standard output and write nothing
};

// FILE "-" is standard input. A real import ends with its summary on standard error.
int runImport(std::string_view csvFile, std::string_view dir, const ImportOptions& options,
              const CommandIo& io);
