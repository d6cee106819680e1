#pragma once
// --history: the writes the history beside QUORBEL.TAX keeps, oldest first, one block per write.
#include <string_view>

#include "commands/command_io.h"

// When (local time), who and which program, then one line per changed cell:
// table 3 "01 SINGLE": field1 4300 -> 4400. With a table, only the writes of that table and only
// its lines. Damage is said on standard error with its line number and the rest is shown; 1 then.
int runHistory(std::string_view table, std::string_view dir, const CommandIo& io);
