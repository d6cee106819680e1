#pragma once
// Tax tables as CSV (RFC 4180, UTF-8): the header line, then one row per record, its number
// first and its sum last. Rows are written with CRLF; LF alone, a UTF-8 byte-order mark, empty
// lines and lines of commas alone are accepted on reading, and so is a CSV without the sum column.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/csv_fields.h"
#include "store/taxrecord.h"

// "table,description,field1,...,field4,over1,tax1,percent1,...,percent10,sum", without its line
// end; without the sum, the header of a CSV made by hand.
const std::string& csvHeader(bool withSum = true);
// The longest row that appendCsvRow writes: its number, a description of 15 glyphs of up to 3
// bytes each, every quote doubled, the amounts, the sum and the line end.
inline constexpr std::size_t kLongestCsvRow =
    16 + kLongestQuotedDescription + kAmountCount * (kLongestAmountText + 1) + 24;
// The row of record `table`, with its line end, and with its sum as an export writes it.
std::string csvRow(int table, const RecordBytes& bytes, bool withSum = true);
void appendCsvRow(std::string& out, int table, const RecordBytes& bytes, bool withSum = true);

// A row read: the line it starts on, the table it names and its sum (none where the CSV has no
// sum column or the row's cell is empty); its description also as written, before a shorter one
// is taken as the form takes it. The record it gives lies apart, beside the others.
struct CsvTable {
  int line = 0;
  int table = 0;
  std::optional<std::uint64_t> sum;
  Description asWritten{};
};

struct CsvTables {
  bool withSum = false;  // the header ends in "sum"
  std::vector<CsvTable> tables;
  // tables[i]'s record as its cells give it, back to back: what an import writes once its plan has
  // kept what the file keeps. Reserved once, for the most tables a file holds.
  std::vector<RecordBytes> records;
};

// A CSV that is refused, naming the line at fault.
struct CsvError : std::runtime_error {
  CsvError(int line, const std::string& reason) : std::runtime_error(reason), line(line) {}
  int line;
};

// Digits with blanks or tabs around them (a table number); one of ten digits or more counts as
// 10^9 or more.
std::optional<long long> wholeNumberFromText(std::string_view text);

// The bytes of a CSV as they come: fills the start of `into` and says how many; 0 at the end.
using CsvSource = std::function<std::size_t(std::span<char> into)>;

// The longest line a CSV may have, line end aside: twice the longest row that --export writes.
inline constexpr std::size_t kLongestCsvLine = 4096;

// Every row of a CSV, each read and checked as it comes, so that a CSV is refused at its first
// bad line without a byte more read: the encoding and the header first, then each row on its own
// (the column count, each field, a table number from 1 to 32767 named once, and so no more rows
// than a file holds tables). Lines that are empty or hold commas alone hold no table and are
// passed over. Throws CsvError at the first fault.
CsvTables readTablesCsv(const CsvSource& source);
CsvTables readTablesCsv(std::string_view text);
