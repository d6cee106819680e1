#pragma once
#include <string>
#include <string_view>

struct Paytable;

// The command line as one text: the words after the program's name joined with single blanks.
std::string commandLineText(int argc, const char* const* argv);

// DataPath as the command line gives it: leading blanks removed, ending at a carriage return,
// a to z in capitals, trailing blanks kept.
std::string dataPathFromCommandLine(std::string_view commandLine);

// Prepares the screen, settles DataPath (asking for another directory while the tax-table file
// is missing there), opens both files and loads the table list and the configuration.
// ESC in the dialog clears the screen and throws ProgramEnd{0}, with no file touched.
void StartUp(Paytable& app, std::string_view commandLine);
