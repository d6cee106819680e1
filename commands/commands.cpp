/*
 * Turns the words of a command line into the run of one command and an exit status. runCommand
 * looks up the first word in kCommands and hands the rest to runOne, which checks how many there
 * are before it calls the entry's function. Where a count cannot settle what the operands mean, as
 * for --import, --export and --history, a function here sorts them first; other entries pass them
 * on by position. Failures thrown as std::exception along the way end in runOne, as a message and
 * the entry's error status.
 */
#include "commands/commands.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "commands/backup.h"
#include "commands/calc.h"
#include "commands/check.h"
#include "commands/export.h"
#include "commands/export_as_of.h"
#include "commands/history.h"
#include "commands/import.h"
#include "commands/recover.h"
#include "platform/text/printable.h"

namespace {

using Operands = std::vector<std::string>;

// Written by hand beside kCommands and not built from it, so a change to a command's operands has
// to be made in both.
constexpr std::string_view kUsage =
    "Usage: paytable [DIR]                    edit the tax tables on the full screen\n"
    "       paytable --export [DIR]           every table as CSV on standard output\n"
    "       paytable --export --as-of TIME [DIR]  the tables as they were at TIME\n"
    "       paytable --import FILE [DIR]      tables from CSV FILE (- for stdin)\n"
    "       paytable --import --dry-run FILE [DIR]  the changes it would make\n"
    "       paytable --import --wait S FILE [DIR]  waiting S seconds at most\n"
    "       paytable --check [DIR]            check the tables; exit 1 on a finding\n"
    "       paytable --calc TABLE WAGE [DIR]  withholding of an annual WAGE by TABLE\n"
    "       paytable --history [TABLE] [DIR]  the writes of the history, oldest first\n"
    "       paytable --backup DEST [DIR]      a whole copy of QUORBEL.TAX at DEST\n"
    "       paytable --recover [DIR]          undo an interrupted write, nothing else\n"
    "       paytable --help | -h              this text\n"
    "       paytable --version                the version\n"
    "DIR is the data directory of QUORBEL.TAX, the current one without it.\n"
    "See paytable(1).\n";

struct Command {
  std::string_view option;
  std::string_view alias;
  std::string_view operands;  // as the usage names them
  // The bounds count every word after the option, inner options and their values included:
  // --import allows 5 for --dry-run, --wait, its seconds, FILE and DIR.
  std::size_t least;
  std::size_t most;
  // What runOne returns for a wrong operand count or an exception. It is 2 for --check, whose 1
  // already means a finding.
  int errorStatus;
  int (*run)(const Operands& operands, std::string_view version, const CommandIo& io);
};

// The operand at index i, or "" (the current directory) when it was left out.
std::string_view operand(const Operands& operands, std::size_t i) {
  // The view points into operands, so it must not outlive that vector.
  return i < operands.size() ? std::string_view(operands[i]) : std::string_view();
}

// --wait's seconds, whole or with a decimal fraction ("2", "0.5"), as milliseconds. Read by
// hand: the floating-point from_chars would bring in libm, which start-up would then load.
long long waitLimitMs(std::string_view text) {
  const auto refuse = [&] {
    return CommandError("--wait: \"" + std::string(text) + "\" is not a number of seconds");
  };
  // Without a point, find gives npos and min turns it into the length, so the whole text counts as
  // seconds and the fraction is empty.
  const std::size_t point = std::min(text.find('.'), text.size());
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point < text.size() ? text.substr(point + 1) : "";
  long long seconds = 0;
  const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
  const bool digits =
      std::all_of(fraction.begin(), fraction.end(), [](char c) { return c >= '0' && c <= '9'; });
  // from_chars stops at the first byte it cannot use, so its end must be the end of the whole
  // part: "2x" is refused. ".5" is refused for its empty whole part, while "2." passes. The upper
  // bound keeps the product with 1000 far inside a long long.
  if (whole.empty() || error != std::errc() || end != whole.data() + whole.size() || !digits ||
      seconds < 0 || seconds > 1000000000)
    throw refuse();
  long long ms = seconds * 1000;
  // The first three decimals weigh 100, 10 and 1 ms, and later ones are dropped: "0.25" gives 200
  // + 50 = 250, "0.0009" gives 0.
  for (std::size_t i = 0, scale = 100; i < fraction.size() && i < 3; ++i, scale /= 10)
    ms += (fraction[i] - '0') * static_cast<long long>(scale);
  return ms;
}

// --import's options come before FILE, in any order, each once; a FILE that begins with "--" is
// given as ./--name.
int importCommand(const Operands& operands, const CommandIo& io) {
  ImportOptions options;
  std::size_t at = 0;
  bool waits = false;
  for (; at < operands.size(); ++at) {
    if (operands[at] == "--dry-run" && !options.dryRun) {
      // A second --dry-run fails this branch's condition, ends the loop and is then refused as an
      // option left over.
      options.dryRun = true;
    } else if (operands[at] == "--wait" && !waits && at + 1 < operands.size()) {
      waits = true;
      // Steps onto the seconds; the loop's own increment then steps past them. A --wait that is
      // the last word never gets here and is refused below.
      options.waitMs = waitLimitMs(operands[++at]);
    } else {
      break;
    }
  }
  const bool optionLeft = at < operands.size() && operands[at].starts_with("--");
  // One or two words must remain, FILE and perhaps DIR. The table's limit of 5 cannot ensure that:
  // "--dry-run a b c" is only 4 words but leaves 3. A lone "-" passes as FILE, since only "--"
  // marks an option.
  if (at == operands.size() || operands.size() - at > 2 || optionLeft)
    throw CommandError("usage: paytable --import [--dry-run] [--wait SECONDS] FILE [DIR]");
  return runImport(operands[at], operand(operands, at + 1), options, io);
}

// --export [DIR] or --export --as-of TIME [DIR].
int exportCommand(const Operands& operands, const CommandIo& io) {
  if (!operands.empty() && operands[0] == "--as-of") {
    if (operands.size() < 2 || operands.size() > 3)
      throw CommandError("usage: paytable --export --as-of TIME [DIR]");
    return runExportAsOf(operands[1], operand(operands, 2), io);
  }
  // The table lets 3 operands through for the sake of --as-of, so the plain form has to check its
  // own count.
  if (operands.size() > 1) throw CommandError("usage: paytable --export [--as-of TIME] [DIR]");
  return runExport(operand(operands, 0), io);
}

// all_of is true of an empty text, hence the separate test: an empty operand is no table number.
bool digitsAlone(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// --history [TABLE] [DIR]: a first operand of digits alone is a table (a directory of such a name
// is given as ./12).
int historyCommand(const Operands& operands, const CommandIo& io) {
  const bool table = !operands.empty() && digitsAlone(operands[0]);
  if (operands.size() == 2 && !table) throw CommandError("usage: paytable --history [TABLE] [DIR]");
  // With "12" alone the table is "12" and the directory is ""; with "data" alone the table is ""
  // and the directory is "data".
  return runHistory(table ? operand(operands, 0) : "", operand(operands, table ? 1 : 0), io);
}

int printText(const CommandIo& io, std::string_view text) {
  writeOut(io, text);
  // Flushed before the 0 is returned, so that output still held in the buffer has been written out
  // by the time the command counts as done.
  flushOut(io);
  return 0;
}

// Searched from the top by runCommand. The lambdas capture nothing, as they must to convert to the
// plain function pointer in run.
const Command kCommands[] = {
    {"--help", "-h", "", 0, 0, 1,
     [](const Operands&, std::string_view, const CommandIo& io) { return printText(io, kUsage); }},
    {"--version", "", "", 0, 0, 1,
     [](const Operands&, std::string_view version, const CommandIo& io) {
       return printText(io, "paytable " + std::string(version) + "\n");
     }},
    {"--export", "", " [--as-of TIME] [DIR]", 0, 3, 1,
     [](const Operands& o, std::string_view, const CommandIo& io) { return exportCommand(o, io); }},
    {"--import", "", " [--dry-run] [--wait SECONDS] FILE [DIR]", 1, 5, 1,
     [](const Operands& o, std::string_view, const CommandIo& io) { return importCommand(o, io); }},
    {"--check", "", " [DIR]", 0, 1, 2,
     [](const Operands& o, std::string_view, const CommandIo& io) {
       return runCheck(operand(o, 0), io);
     }},
    {"--calc", "", " TABLE WAGE [DIR]", 2, 3, 1,
     [](const Operands& o, std::string_view, const CommandIo& io) {
       return runCalc(operand(o, 0), operand(o, 1), operand(o, 2), io);
     }},
    {"--history", "", " [TABLE] [DIR]", 0, 2, 1,
     [](const Operands& o, std::string_view, const CommandIo& io) {
       return historyCommand(o, io);
     }},
    {"--backup", "", " DEST [DIR]", 1, 2, 1,
     [](const Operands& o, std::string_view, const CommandIo& io) {
       return runBackup(operand(o, 0), operand(o, 1), io);
     }},
    {"--recover", "", " [DIR]", 0, 1, 1,
     [](const Operands& o, std::string_view, const CommandIo& io) {
       return runRecover(operand(o, 0), io);
     }},
};

int runOne(const Command& command, const Operands& operands, std::string_view version,
           const CommandIo& io) {
  // Checked before the command runs, so that its function can count on at least `least` operands;
  // the optional ones go through operand(), which gives "" for a missing one.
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

// argc is tested first, as argv[1] is a word only when it is above 1. A lone "-" counts as an
// option too, and an empty word does not.
bool isCommandLine(int argc, const char* const* argv) { return argc > 1 && argv[1][0] == '-'; }

int runCommand(const std::vector<std::string>& words, std::string_view version,
               const CommandIo& io) {
  const std::string option = words.empty() ? "" : words[0];
  auto command = std::find_if(std::begin(kCommands), std::end(kCommands), [&](const Command& c) {
    return c.option == option || c.alias == option;
  });
  if (command == std::end(kCommands)) {
    report(io, "unknown option \"" + option + "\"; paytable --help lists the commands");
    // No entry was found to supply an errorStatus, so the general error status is given here.
    return 1;
  }
  return runOne(*command, Operands(words.begin() + 1, words.end()), version, io);
}
