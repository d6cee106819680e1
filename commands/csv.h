#pragma once
// Tax tables as CSV (RFC 4180, UTF-8): the header line, then one row per record, its number
// first. Rows are written with CRLF; LF alone, a UTF-8 byte-order mark and empty lines are
// accepted on reading.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/taxrecord.h"

// "table,description,field1,...,field4,over1,tax1,percent1,...,percent10", without its line end.
const std::string& csvHeader();
// The row of record `table`, with its line end.
std::string csvRow(int table, const RecordBytes& bytes);

// A row read: the line it starts on, the table it names and the record it gives.
struct CsvTable {
  int line = 0;
  int table = 0;
  RecordBytes bytes{};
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
std::vector<CsvTable> readTablesCsv(std::string_view text);
