// The CSV reader on any bytes: it accepts or refuses with a line number, and never crashes. A
// CSV it accepts round-trips: its tables written as CSV again read back as the same records,
// and writing those gives the very same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/csv.h"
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
    tables = readTablesCsv(text);
  } catch (const CsvError& error) {
    FUZZ_CHECK(error.line >= 1);
    return 0;
  }
  const std::string written = csvOf(tables);
  const std::vector<CsvTable> again = readTablesCsv(written);
  FUZZ_CHECK(again.size() == tables.size());
  for (std::size_t i = 0; i < tables.size(); ++i) {
    FUZZ_CHECK(again[i].table == tables[i].table);
    FUZZ_CHECK(again[i].bytes == tables[i].bytes);
  }
  FUZZ_CHECK(csvOf(again) == written);
  return 0;
}
