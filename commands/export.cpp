#include "commands/export.h"

#include "commands/csv.h"
#include "commands/file_tables.h"
#include "store/taxstore.h"

namespace {

constexpr std::size_t kOutputChunk = 1 << 20;

}  // namespace

// The records are read under one lock, then written: a slow reader of standard output never
// holds up another program's save.
void exportTables(TaxStore& file, const CommandIo& io) {
  const FileTables tables = readFileTables(file);
  std::string text = csvHeader() + "\r\n";
  text.reserve(kOutputChunk + 4096);
  for (std::size_t i = 0; i < tables.records.size(); ++i) {
    appendCsvRow(text, static_cast<int>(i + 1), tables.records[i]);
    if (text.size() >= kOutputChunk) {
      writeOut(io, text);
      text.clear();
    }
  }
  writeOut(io, text);
  flushOut(io);
  if (auto stray = strayBytesFinding(tables, file.name())) report(io, *stray + "; not exported");
  if (auto many = tooManyFinding(tables, file.name())) report(io, *many);
}

int runExport(std::string_view dir, const CommandIo& io) {
  TaxStore file;
  openCommandTaxFile(file, dir, io, false);
  exportTables(file, io);
  return 0;
}
