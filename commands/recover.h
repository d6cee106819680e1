#pragma once
// --recover: the undoing of an interrupted write and nothing else, for a boot before the
// package reads the file.
#include <string_view>

#include "commands/command_io.h"

// Says what it undid, or that there was nothing to undo; 1 when it cannot.
int runRecover(std::string_view dir, const CommandIo& io);
