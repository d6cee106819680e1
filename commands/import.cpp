#include "commands/import.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// The whole input, refused at the first line beyond the CSV's limits while it is read.
std::string readAll(int fd, const std::string& name) {
  std::string text;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
    text.reserve(static_cast<std::size_t>(status.st_size));
  CsvLimits limits;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SystemError("cannot read", name, std::strerror(errno));
    if (n == 0) return text;
    limits.take(std::string_view(buffer, static_cast<std::size_t>(n)));
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string readCsv(std::string_view csvFile, const std::string& name, const CommandIo& io) {
  if (csvFile == "-") return readAll(fileno(io.in), name);
  const int fd = ::open(std::string(csvFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw SystemError("cannot open", name, std::strerror(errno));
  try {
    std::string text = readAll(fd, name);
    ::close(fd);
    return text;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

CommandError csvRefused(const std::string& name, const CsvError& error) {
  return CommandError(name + ":" + std::to_string(error.line) + ": " + error.what());
}

void listChanges(const ImportPlan& plan, const CommandIo& io) {
  std::string text;
  for (const std::string& line : describeImport(plan)) text += printableName(line) + "\n";
  writeOut(io, text);
  flushOut(io);
  report(io, "dry run, nothing written: " + importSummary(plan));
}

}  // namespace

ImportPlan importTables(TaxStore& file, const CsvTables& csv) {
  ImportPlan plan;
  const WriteOutcome outcome = file.write([&] {
    plan = planImport(csv, recordsNow(file));
    return std::move(plan.writes);
  });
  // The plan is made under the write's lock, so what it expects holds; should it not, nothing
  // was written and the operator is told which table.
  if (!outcome.written)
    throw SystemError("cannot write", file.name(),
                      "table " + std::to_string(outcome.changedRecord) +
                          " changed while the import was planned; nothing was written");
  return plan;
}

ImportPlan previewImport(TaxStore& file, const CsvTables& csv) {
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
    csv = readTablesCsv(readCsv(csvFile, name, io));
  } catch (const CsvError& error) {
    throw csvRefused(name, error);
  }
  try {
    if (options.dryRun) {
      listChanges(previewImport(file, csv), io);
    } else {
      report(io, importSummary(importTables(file, csv)));
    }
  } catch (const CsvError& error) {
    throw csvRefused(name, error);
  }
  return 0;
}
