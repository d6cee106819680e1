// The CSV reader on any bytes: it accepts or refuses with a line number, and never crashes. A
// CSV it accepts round-trips: its tables written as CSV again read back as the same records with
// their own sums, and writing those gives the very same text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/csv.h"
#include "commands/fingerprint.h"
#include "fuzz_support.h"

namespace {

std::string csvOf(const std::vector<CsvTable>& tables) {
  std::string text = csvHeader() + "\r\n";
  for (const CsvTable& t : tables) text += csvRow(t.table, t.bytes);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<CsvTable> tables;
  try {
    tables = readTablesCsv(text).tables;
  } catch (const CsvError& error) {
    FUZZ_CHECK(error.line >= 1);
    return 0;
  }
  const std::string written = csvOf(tables);
  const CsvTables again = readTablesCsv(written);
  FUZZ_CHECK(again.withSum);
  FUZZ_CHECK(again.tables.size() == tables.size());
  for (std::size_t i = 0; i < tables.size(); ++i) {
    FUZZ_CHECK(again.tables[i].table == tables[i].table);
    FUZZ_CHECK(again.tables[i].bytes == tables[i].bytes);
    // An export's description is 15 glyphs: as written, it is the bytes.
    FUZZ_CHECK(std::equal(again.tables[i].asWritten.begin(), again.tables[i].asWritten.end(),
                          tables[i].bytes.begin()));
    // The sum an export writes is the row's own.
    FUZZ_CHECK(again.tables[i].sum ==
               tableFingerprint(tables[i].table, decodeRecord(tables[i].bytes)));
  }
  FUZZ_CHECK(csvOf(again.tables) == written);
  return 0;
}
