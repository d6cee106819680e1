#pragma once
// --export: every table of QUORBEL.TAX as CSV on standard output.
#include <string_view>

#include "commands/command_io.h"

class TaxStore;

// The header, then one row per whole record, in record order, all of them; bytes after the last
// whole record and more records than the package reads are said on standard error.
void exportTables(TaxStore& file, const CommandIo& io);
int runExport(std::string_view dir, const CommandIo& io);
