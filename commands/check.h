#pragma once
// --check: the consistency of every table, one line for each finding.
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_io.h"
#include "store/taxrecord.h"

// Lower bounds that do not rise, a bracket in use after an unused one, bracket 1's lower bound
// other than the form's, a base tax that does not continue the bracket before (to 0.01 and a
// hundredth of that bracket's percent), a percent outside 0 to 100, a negative or non-finite
// amount, a description the form refuses. Each line names the table (number and description)
// and the bracket.
std::vector<std::string> checkTable(int table, const TaxTableRecord& record);

// 0 when every table and the file's length pass (stray bytes after the last whole record, more
// records than the package reads), 1 after a finding; 2 when the file cannot be read (thrown).
int runCheck(std::string_view dir, const CommandIo& io);
