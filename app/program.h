#pragma once
#include <string>
#include <string_view>

struct Paytable;

// Start-up and the main loop, to the end of the run. Returns the exit status; on an
// operating-system error stopMessage receives the line for standard error.
int RunProgram(Paytable& app, std::string_view commandLine, std::string& stopMessage);
