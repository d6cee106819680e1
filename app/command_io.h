#pragma once
// What the command-line commands share: their standard streams, QUORBEL.TAX of a data
// directory, and their messages.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

class RecordFile;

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
// Opens QUORBEL.TAX of dir (found as hostPath finds names); never creates it.
void openCommandTaxFile(RecordFile& file, std::string_view dir, const CommandIo& io, bool writable);
// The number of whole records, at most 32767.
int commandTableCount(const RecordFile& file);

// Writes to standard output; a failure is thrown as SystemError.
void writeOut(const CommandIo& io, std::string_view text);
void flushOut(const CommandIo& io);
