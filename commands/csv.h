#pragma once
// Tax tables as CSV (RFC 4180, UTF-8): the header line, then one row per record, its number
// first and its sum last. Rows are written with CRLF; LF alone, a UTF-8 byte-order mark and empty
// lines are accepted on reading, and so is a CSV without the sum column.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/taxrecord.h"

// "table,description,field1,...,field4,over1,tax1,percent1,...,percent10,sum", without its line
// end; without the sum, the header of a CSV made by hand.
const std::string& csvHeader(bool withSum = true);
// The row of record `table`, with its line end, and with its sum as an export writes it.
std::string csvRow(int table, const RecordBytes& bytes, bool withSum = true);
void appendCsvRow(std::string& out, int table, const RecordBytes& bytes, bool withSum = true);

// A row read: the line it starts on, the table it names, the record it gives and its sum (none
// where the CSV has no sum column or the row's cell is empty); its description also as written,
// before a shorter one is taken as the form takes it.
struct CsvTable {
  int line = 0;
  int table = 0;
  RecordBytes bytes{};
  std::optional<std::uint64_t> sum;
  Description asWritten{};
};

struct CsvTables {
  bool withSum = false;  // the header ends in "sum"
  std::vector<CsvTable> tables;
};

// A CSV that is refused, naming the line at fault.
struct CsvError : std::runtime_error {
  CsvError(int line, const std::string& reason) : std::runtime_error(reason), line(line) {}
  int line;
};

// Digits with blanks or tabs around them (a table number); one of ten digits or more counts as
// 10^9 or more.
std::optional<long long> wholeNumberFromText(std::string_view text);

// Every row of a CSV text, checked on its own: the header, the column count, each field, a
// table number from 1 to 32767 named once. Throws CsvError at the first fault.
CsvTables readTablesCsv(std::string_view text);

// The limits of a CSV as it is read, checked bytes by bytes so that an endless input ends: a
// line of more than 64 KiB, more lines than twice the most tables a file holds.
inline constexpr std::size_t kLongestCsvLine = 65536;
inline constexpr int kMostCsvLines = 2 * (kMaxTableCount + 1);
class CsvLimits {
 public:
  // Throws CsvError for the first line beyond a limit.
  void take(std::string_view bytes);

 private:
  int line_ = 1;
  std::size_t lineBytes_ = 0;
};
