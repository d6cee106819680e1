#include "commands/import.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/system_error.h"
#include "platform/text/printable.h"
#include "store/taxstore.h"

namespace {

// Every table's number must be one the file holds or the next free one, as the rows add them.
void checkNumbers(const std::vector<CsvTable>& tables, int count) {
  for (const CsvTable& t : tables) {
    if (t.table > count + 1)
      throw CsvError(t.line, "table " + std::to_string(t.table) + " is further on than " +
                                 std::to_string(count + 1) + ", the next free number");
    if (t.table == count + 1) ++count;
  }
}

// The records that change; an added one is always written, over nothing or over a torn end.
std::vector<RecordWrite> plan(TaxStore& file, const std::vector<CsvTable>& tables, int count) {
  std::vector<RecordWrite> writes;
  for (const CsvTable& t : tables) {
    if (t.table <= count && file.readRecord(t.table) == t.bytes) continue;
    writes.push_back({t.table, t.bytes, std::nullopt});
  }
  return writes;
}

std::string readAll(int fd, const std::string& name) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SystemError("cannot read", name, std::strerror(errno));
    if (n == 0) return text;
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

}  // namespace

void importTables(TaxStore& file, const std::vector<CsvTable>& tables) {
  file.write([&] {
    const int count = file.tableCount();
    checkNumbers(tables, count);
    return plan(file, tables, count);
  });
}

int runImport(std::string_view csvFile, std::string_view dir, long long waitMs,
              const CommandIo& io) {
  const std::string name = csvFile == "-" ? "standard input" : printableName(csvFile);
  std::vector<CsvTable> tables;
  try {
    tables = readTablesCsv(readCsv(csvFile, name, io));
  } catch (const CsvError& error) {
    throw csvRefused(name, error);
  }
  TaxStore file;
  openCommandTaxFile(file, dir, io, true);
  waitForCommand(file, io, waitMs);
  try {
    importTables(file, tables);
  } catch (const CsvError& error) {
    throw csvRefused(name, error);
  }
  return 0;
}
