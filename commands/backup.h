#pragma once
// --backup DEST: a copy of the whole tax file as one state, which never leaves DEST half written.
#include <string_view>

#include "commands/command_io.h"

// Read under the shared lock after any recovery into a new file of a unique name beside DEST,
// flushed, then renamed onto DEST; DEST is always a whole tax file, the old or the new. When DEST
// is a directory, QUORBEL.TAX and the history QUORBEL.HST go into it, taken under the same lock.
// Neither the data directory nor its files are ever a DEST.
int runBackup(std::string_view dest, std::string_view dir, const CommandIo& io);
