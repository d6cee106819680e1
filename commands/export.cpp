#include "commands/export.h"

#include <vector>

#include "commands/csv.h"
#include "store/taxstore.h"

// The records are read under one lock, then written: a slow reader of standard output never
// holds up another program's save.
void exportTables(TaxStore& file, const CommandIo& io) {
  std::vector<RecordBytes> records;
  {
    TaxStore::ReadLock reading(file);
    records.resize(static_cast<std::size_t>(file.tableCount()));
    for (std::size_t i = 0; i < records.size(); ++i)
      file.read(static_cast<int>(i + 1), 0, records[i]);
  }
  writeOut(io, csvHeader() + "\r\n");
  for (std::size_t i = 0; i < records.size(); ++i)
    writeOut(io, csvRow(static_cast<int>(i + 1), records[i]));
  flushOut(io);
}

int runExport(std::string_view dir, const CommandIo& io) {
  TaxStore file;
  openCommandTaxFile(file, dir, io, false);
  exportTables(file, io);
  return 0;
}
