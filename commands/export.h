#pragma once
// --export: every table of QUORBEL.TAX as CSV on standard output.
#include <string_view>

#include "commands/command_io.h"

class TaxStore;

// The header, then one row per whole record, in record order.
void exportTables(TaxStore& file, const CommandIo& io);
int runExport(std::string_view dir, const CommandIo& io);
