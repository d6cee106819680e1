/*
 * Turns the words of a command line into one call through a table of commands and an exit status.
 * runCommand looks the option up in kCommands, and runOne checks the number of operands before
 * calling the entry's function, so that function can count on its required operands. Usage errors
 * and exceptions are reported on the error stream, which keeps standard output for the command's
 * own text.
 */
#include "app/commands.h"

#include <algorithm>
#include <exception>

#include "app/calc.h"
#include "app/check.h"
#include "app/export.h"
#include "app/import.h"
#include "platform/text/printable.h"

namespace {

using Operands = std::vector<std::string>;

constexpr std::string_view kUsage =
    "Usage: paytable [DIR]                    edit the tax tables on the full screen\n"
    "       paytable --export [DIR]           every table as CSV on standard output\n"
    "       paytable --import FILE [DIR]      tables from CSV FILE (- for stdin)\n"
    "       paytable --check [DIR]            check the tables; exit 1 on a finding\n"
    "       paytable --calc TABLE WAGE [DIR]  withholding of an annual WAGE by TABLE\n"
    "       paytable --help | -h              this text\n"
    "       paytable --version                the version\n"
    "DIR is the data directory of QUORBEL.TAX, the current one without it.\n"
    "See paytable(1).\n";

struct Command {
  std::string_view option;
  std::string_view alias;
  std::string_view operands;  // as the usage names them
  std::size_t least;
  std::size_t most;
  // Returned for wrong usage and for exceptions. It is 2 for --check, whose status 1 already means
  // a finding, and 1 for the other commands.
  int errorStatus;
  int (*run)(const Operands& operands, std::string_view version, const CommandIo& io);
};

// The operand at index i, or "" (the current directory) when it was left out.
std::string_view operand(const Operands& operands, std::size_t i) {
  // The view points into the operands vector, so it holds only while that vector lives, which
  // runCommand's argument does for the whole call.
  return i < operands.size() ? std::string_view(operands[i]) : std::string_view();
}

int printText(const CommandIo& io, std::string_view text) {
  writeOut(io, text);
  flushOut(io);
  return 0;
}

const Command kCommands[] = {
    {"--help", "-h", "", 0, 0, 1,
     [](const Operands&, std::string_view, const CommandIo& io) { return printText(io, kUsage); }},
    {"--version", "", "", 0, 0, 1,
     [](const Operands&, std::string_view version, const CommandIo& io) {
       return printText(io, "paytable " + std::string(version) + "\n");
     }},
    {"--export", "", " [DIR]", 0, 1, 1,
     [](const Operands& o, std::string_view, const CommandIo& io) {
       return runExport(operand(o, 0), io);
     }},
    {"--import", "", " FILE [DIR]", 1, 2, 1,
     [](const Operands& o, std::string_view, const CommandIo& io) {
       return runImport(operand(o, 0), operand(o, 1), io);
     }},
    {"--check", "", " [DIR]", 0, 1, 2,
     [](const Operands& o, std::string_view, const CommandIo& io) {
       return runCheck(operand(o, 0), io);
     }},
    {"--calc", "", " TABLE WAGE [DIR]", 2, 3, 1,
     [](const Operands& o, std::string_view, const CommandIo& io) {
       return runCalc(operand(o, 0), operand(o, 1), operand(o, 2), io);
     }},
};

// The whole message goes through printableName because it can carry words straight from the
// command line, such as an unknown option.
void report(const CommandIo& io, std::string_view message) {
  std::fprintf(io.err, "paytable: %s\n", printableName(message).c_str());
  std::fflush(io.err);
}

int runOne(const Command& command, const Operands& operands, std::string_view version,
           const CommandIo& io) {
  // least and most are both inclusive. For --calc they are 2 and 3: one operand prints the usage
  // line and returns 1, while two leave DIR to default to the current directory.
  if (operands.size() < command.least || operands.size() > command.most) {
    report(io, "usage: paytable " + std::string(command.option) + std::string(command.operands));
    return command.errorStatus;
  }
  try {
    return command.run(operands, version, io);
  } catch (const std::exception& error) {
    report(io, error.what());
    return command.errorStatus;
  }
}

}  // namespace

// The count is tested first, so argv[1] is read only when it exists. An empty first argument is no
// command, as its first character is the terminating zero; a directory whose name begins with "-"
// is taken for an option.
bool isCommandLine(int argc, const char* const* argv) { return argc > 1 && argv[1][0] == '-'; }

int runCommand(const std::vector<std::string>& words, std::string_view version,
               const CommandIo& io) {
  const std::string option = words.empty() ? "" : words[0];
  auto command = std::find_if(std::begin(kCommands), std::end(kCommands), [&](const Command& c) {
    return c.option == option || c.alias == option;
  });
  if (command == std::end(kCommands)) {
    report(io, "unknown option \"" + option + "\"; paytable --help lists the commands");
    return 1;
  }
  return runOne(*command, Operands(words.begin() + 1, words.end()), version, io);
}
