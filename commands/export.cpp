#include "commands/export.h"

#include "commands/csv.h"
#include "commands/file_tables.h"
#include "store/taxstore.h"

namespace {

constexpr long long kTypicalRowBytes = 256;  // room for most rows, so that the text seldom moves

}  // namespace

// The records are read and made into text under one lock, then written: a slow reader of
// standard output never holds up another program's save.
void exportTables(TaxStore& file, const CommandIo& io) {
  std::string text = csvHeader() + "\r\n";
  text.reserve(static_cast<std::size_t>(file.lengthBytes() / kRecordBytes * kTypicalRowBytes));
  const FileShape shape =
      forEachRecord(file, [&](int n, const RecordBytes& bytes) { appendCsvRow(text, n, bytes); });
  writeOut(io, text);
  flushOut(io);
  if (auto stray = strayBytesFinding(shape, file.name())) report(io, *stray + "; not exported");
  if (auto many = tooManyFinding(shape, file.name())) report(io, *many);
}

int runExport(std::string_view dir, const CommandIo& io) {
  TaxStore file;
  openCommandTaxFile(file, dir, io, false);
  exportTables(file, io);
  return 0;
}
