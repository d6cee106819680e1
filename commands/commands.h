#pragma once
// The command-line commands. When the first word is an option, paytable runs one of them and
// never opens the screen; otherwise the command line is the data directory.
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_io.h"

// Whether the first word after the program's name is an option (it begins with "-").
bool isCommandLine(int argc, const char* const* argv);

// Runs the command the words name (the words after the program's name) and returns the exit
// status: 0 done, 1 an error (for --check: 1 a finding, 2 an error). Errors go to io.err.
int runCommand(const std::vector<std::string>& words, std::string_view version,
               const CommandIo& io = {});
