#include "commands/import.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/system_error.h"
#include "platform/text/printable.h"
#include "store/taxstore.h"

namespace {

// The file's whole records, at most 32767, with one read.
std::vector<RecordBytes> recordsNow(TaxStore& file) {
  std::vector<RecordBytes> records(static_cast<std::size_t>(file.tableCount()));
  if (records.empty()) return records;
  std::span<std::uint8_t> all(records.front().data(), records.size() * kRecordBytes);
  file.read(1, 0, all);
  return records;
}

// The CSV read and parsed as it comes, a block at a time; refused at its first bad line, with
// nothing more of it read.
CsvTables readCsvFrom(int fd, const std::string& name) {
  return readTablesCsv([fd, &name](std::span<char> into) {
    for (;;) {
      const ssize_t n = ::read(fd, into.data(), into.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw SystemError("cannot read", name, std::strerror(errno));
    }
  });
}

CsvTables readCsv(std::string_view csvFile, const std::string& name, const CommandIo& io) {
  if (csvFile == "-") return readCsvFrom(fileno(io.in), name);
  const int fd = ::open(std::string(csvFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw SystemError("cannot open", name, std::strerror(errno));
  try {
    CsvTables csv = readCsvFrom(fd, name);
    ::close(fd);
    return csv;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

CommandError csvRefused(const std::string& name, const CsvError& error) {
  return CommandError(name + ":" + std::to_string(error.line) + ": " + error.what());
}

void listChanges(const ImportPlan& plan, const CsvTables& csv, const CommandIo& io) {
  std::string text;
  for (const std::string& line : describeImport(plan, csv)) text += printableName(line) + "\n";
  writeOut(io, text);
  flushOut(io);
  report(io, "dry run, nothing written: " + importSummary(plan));
}

}  // namespace

// Only the plan runs under the lock: the CSV was read and parsed before, and the records are
// written from where it was parsed into.
ImportPlan importTables(TaxStore& file, CsvTables csv) {
  ImportPlan plan;
  const WriteOutcome outcome = file.write([&] {
    plan = planImport(csv, recordsNow(file));
    return importWrites(plan, csv);
  });
  // The plan is made under the write's lock, so what it expects holds; should it not, nothing
  // was written and the operator is told which table.
  if (!outcome.written)
    throw SystemError("cannot write", file.name(),
                      "table " + std::to_string(outcome.changedRecord) +
                          " changed while the import was planned; nothing was written");
  return plan;
}

ImportPlan previewImport(TaxStore& file, CsvTables& csv) {
  TaxStore::ReadLock reading(file);
  return planImport(csv, recordsNow(file));
}

int runImport(std::string_view csvFile, std::string_view dir, const ImportOptions& options,
              const CommandIo& io) {
  const std::string name = csvFile == "-" ? "standard input" : printableName(csvFile);
  // A file that cannot be written is refused before the CSV is read.
  TaxStore file;
  file.recordWritesAs("--import " + name);
  openCommandTaxFile(file, dir, io, !options.dryRun, options.waitMs);
  CsvTables csv;
  try {
    csv = readCsv(csvFile, name, io);
  } catch (const CsvError& error) {
    throw csvRefused(name, error);
  }
  try {
    if (options.dryRun) {
      const ImportPlan plan = previewImport(file, csv);
      listChanges(plan, csv, io);
    } else {
      report(io, importSummary(importTables(file, std::move(csv))));
    }
  } catch (const CsvError& error) {
    throw csvRefused(name, error);
  }
  return 0;
}
