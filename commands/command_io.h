#pragma once
// What the command-line commands share: their standard streams, QUORBEL.TAX of a data
// directory, and their messages.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

class TaxStore;

struct CommandIo {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::string driveRoot = "/";  // the host directory that stands for the drive's root
};

// A command that cannot go on; main prints "paytable: " and the message.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The tax-table file's name in the data directory dir, as the package writes it. A separator
// is supplied when dir lacks one at its end; a bare drive ("C:") and "" stay the current
// directory.
std::string commandTaxFileName(std::string_view dir);
// Opens QUORBEL.TAX of dir (found as hostPath finds names); never creates it. An interrupted
// write that it undid first is said on standard error, and so is a wait of over a second for
// another program's lock. Every wait of the command, this open's included, gives up once they
// took `waitMs` together (none without a limit). Returns how many lines it said of undone
// writes.
int openCommandTaxFile(TaxStore& file, std::string_view dir, const CommandIo& io, bool writable,
                       long long waitMs = -1);
// Waits for the file's lock without a limit, or gives up after `limitMs` of waits in all.
void waitForCommand(TaxStore& file, const CommandIo& io, long long limitMs = -1);
// Says a line on standard error: "paytable: " and the message, shown printably.
void report(const CommandIo& io, std::string_view message);

// Writes to standard output; a failure is thrown as SystemError.
void writeOut(const CommandIo& io, std::string_view text);
void flushOut(const CommandIo& io);
