#include "commands/export.h"

#include "commands/csv.h"
#include "commands/file_tables.h"
#include "store/taxstore.h"

namespace {

constexpr std::size_t kOutputChunk = 1 << 16;  // written at once, and never more held

}  // namespace

// The records are read under one lock, then each row is made and written in turn: a slow reader
// of standard output never holds up another program's save, and only the records are held.
void exportTables(TaxStore& file, const CommandIo& io) {
  const FileRecords read = readFileRecords(file);
  std::string text = csvHeader() + "\r\n";
  text.reserve(kOutputChunk + kLongestCsvRow);
  for (std::size_t i = 0; i < read.records.size(); ++i) {
    appendCsvRow(text, static_cast<int>(i) + 1, read.records[i]);
    if (text.size() < kOutputChunk) continue;
    writeOut(io, text);
    text.clear();
  }
  writeOut(io, text);
  flushOut(io);
  if (auto stray = strayBytesFinding(read.shape, file.name()))
    report(io, *stray + "; not exported");
  if (auto many = tooManyFinding(read.shape, file.name())) report(io, *many);
}

int runExport(std::string_view dir, const CommandIo& io) {
  TaxStore file;
  openCommandTaxFile(file, dir, io, false);
  exportTables(file, io);
  return 0;
}
