#pragma once
// --export: every table of QUORBEL.TAX as CSV on standard output.
#include <string_view>

#include "app/command_io.h"

class RecordFile;

// The header, then one row per whole record, in record order.
void exportTables(const RecordFile& file, const CommandIo& io);
int runExport(std::string_view dir, const CommandIo& io);
