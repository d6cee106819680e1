/*
 * Streams the tax file as CSV, reading one record at a time from number 1 up, and flushes at the
 * end so that a late write failure is still thrown.
 */
#include "app/export.h"

#include "app/csv.h"
#include "platform/files/record_file.h"

void exportTables(const RecordFile& file, const CommandIo& io) {
  writeOut(io, csvHeader() + "\r\n");
  const int count = commandTableCount(file);
  for (int n = 1; n <= count; ++n) {
    RecordBytes bytes{};
    file.read(n, 0, bytes);
    writeOut(io, csvRow(n, bytes));
  }
  flushOut(io);
}

int runExport(std::string_view dir, const CommandIo& io) {
  RecordFile file;
  openCommandTaxFile(file, dir, io, false);
  exportTables(file, io);
  return 0;
}
