#pragma once
// --export --as-of TIME: the tables as they were at TIME, from the file as it is now with the
// history's later writes undone.
#include <string_view>

#include "commands/command_io.h"

// Every cell as an export taken at TIME had it, and the sum of each table as the file holds it
// now, so that importing it restores them as an edit made now. Tables added since are named on
// standard error. Refused (CommandError) for a TIME before the history's first write (unless
// nothing was written since), a damaged history, or tables that another program wrote since the
// history's writes where that changes what they held at TIME.
int runExportAsOf(std::string_view time, std::string_view dir, const CommandIo& io);
