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

std::string csvOf(const CsvTables& csv) {
  std::string text = csvHeader() + "\r\n";
  for (std::size_t i = 0; i < csv.tables.size(); ++i)
    text += csvRow(csv.tables[i].table, csv.records[i]);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CsvTables read;
  try {
    read = readTablesCsv(text);
  } catch (const CsvError& error) {
    FUZZ_CHECK(error.line >= 1);
    return 0;
  }
  FUZZ_CHECK(read.records.size() == read.tables.size());
  const std::string written = csvOf(read);
  const CsvTables again = readTablesCsv(written);
  FUZZ_CHECK(again.withSum);
  FUZZ_CHECK(again.tables.size() == read.tables.size());
  for (std::size_t i = 0; i < read.tables.size(); ++i) {
    FUZZ_CHECK(again.tables[i].table == read.tables[i].table);
    FUZZ_CHECK(again.records[i] == read.records[i]);
    // An export's description is 15 glyphs: as written, it is the bytes.
    FUZZ_CHECK(std::equal(again.tables[i].asWritten.begin(), again.tables[i].asWritten.end(),
                          read.records[i].begin()));
    // The sum an export writes is the row's own.
    FUZZ_CHECK(again.tables[i].sum ==
               tableFingerprint(read.tables[i].table, decodeRecord(read.records[i])));
  }
  FUZZ_CHECK(csvOf(again) == written);
  return 0;
}
