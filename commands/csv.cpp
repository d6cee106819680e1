#include "commands/csv.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <optional>
#include <utility>

#include "commands/fingerprint.h"
#include "platform/text/printable.h"
#include "store/csv_fields.h"

namespace {

constexpr std::size_t kColumns = 2 + kAmountCount;  // without the sum
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kLongestQuoted = 40;  // of a field shown in a message
constexpr const char* kOutOfRange =
    " is out of range of an amount (4.9e-324 to 1.8e308 either side of 0, or 0)";
constexpr const char* kCrAlone = "the lines end in CR alone; save it with CR LF or LF line ends";
// A row as written: its number, a description of 15 glyphs of up to 3 bytes each, every quote
// doubled, the amounts, the sum and the line end.
constexpr std::size_t kLongestRow =
    16 + kLongestQuotedDescription + kAmountCount * (kLongestAmountText + 1) + 24;

// The fields of one record of the CSV text and the line it starts on. A field is a view of the
// text, or of `unquoted` where a doubled quote stood for one.
struct CsvRecord {
  int line = 0;
  std::string_view text;  // the line as it stands
  std::vector<std::string_view> fields;
  std::deque<std::string> unquoted;  // a deque: its strings never move
};

// Splits the text into records as RFC 4180 has them. No field of a table can hold a line end,
// so a quoted field that runs past its line is refused where it opens. A Ctrl-Z, a DOS end of
// file, ends the text.
class CsvScanner {
 public:
  explicit CsvScanner(std::string_view text) : text_(text.substr(0, text.find('\x1A'))) {
    if (text_.starts_with(kByteOrderMark)) text_.remove_prefix(kByteOrderMark.size());
  }

  // The next record that is not a blank line; false at the end of the text.
  bool next(CsvRecord& record) {
    skipBlankLines();
    if (at_ >= text_.size()) return false;
    record.line = line_;
    record.fields.clear();
    record.unquoted.clear();
    const std::size_t start = at_;
    for (;;) {
      record.fields.push_back(atQuote() ? quoted(record) : unquoted());
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      record.text = text_.substr(start, at_ - start);
      if (at_ < text_.size()) endLine();
      return true;
    }
  }

 private:
  // Lines that hold no table: empty ones, and those of commas, blanks and tabs alone, as a
  // sheet writes its cleared rows.
  void skipBlankLines() {
    for (;;) {
      const std::size_t end = std::min(text_.find_first_not_of(", \t", at_), text_.size());
      const std::size_t start = std::exchange(at_, end);
      if (at_ >= text_.size()) return;
      if (lineEndLength() == 0) {
        at_ = start;
        return;
      }
      endLine();
    }
  }
  bool atQuote() const { return at_ < text_.size() && text_[at_] == '"'; }
  // 2 at CR LF, 1 at LF, else 0.
  std::size_t lineEndLength() const {
    if (at_ >= text_.size()) return 0;
    if (text_[at_] == '\n') return 1;
    return text_.substr(at_, 2) == "\r\n" ? 2 : 0;
  }
  void endLine() {
    at_ += lineEndLength();
    ++line_;
  }

  std::string_view unquoted() {
    const std::size_t start = at_;
    for (; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == ',' || c == '\n' || (c == '\r' && lineEndLength() > 0)) break;
      if (c == '"') throw CsvError(line_, "a quote inside a field that is not quoted");
    }
    return text_.substr(start, at_ - start);
  }

  std::string_view quoted(CsvRecord& record) {
    const std::size_t start = ++at_;
    bool doubled = false;
    for (;; ++at_) {
      if (at_ >= text_.size() || lineEndLength() > 0)
        throw CsvError(line_, "the quote that opens a field here is not closed on this line");
      if (text_[at_] != '"') continue;
      if (!(at_ + 1 < text_.size() && text_[at_ + 1] == '"')) break;
      doubled = true;  // a doubled quote stands for one
      ++at_;
    }
    std::string_view field = text_.substr(start, at_ - start);
    ++at_;
    if (at_ < text_.size() && text_[at_] != ',' && lineEndLength() == 0)
      throw CsvError(line_, "text after the closing quote of a field");
    if (!doubled) return field;
    std::string& single = record.unquoted.emplace_back();
    for (std::size_t i = 0; i < field.size(); ++i) {
      single += field[i];
      if (field[i] == '"') ++i;
    }
    return single;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

// A field as a message shows it: printable, never cut by a NUL, at most 40 bytes of it.
std::string shown(std::string_view field) {
  if (field.size() <= kLongestQuoted) return "\"" + printableName(field) + "\"";
  return "\"" + printableName(field.substr(0, kLongestQuoted)) + "...\"";
}

int tableNumber(const CsvRecord& record) {
  const std::string_view text = record.fields[0];
  std::optional<long long> number = wholeNumberFromText(text);
  if (!number) throw CsvError(record.line, "table: " + shown(text) + " is not a table number");
  if (*number < 1) throw CsvError(record.line, "table: tables are numbered from 1");
  if (*number > kMaxTableCount)
    throw CsvError(record.line, "table: " + shown(text) + " is above " +
                                    std::to_string(kMaxTableCount) + ", the most a file holds");
  return static_cast<int>(*number);
}

std::optional<std::uint64_t> sumOf(const CsvRecord& record) {
  const std::string_view text = record.fields.back();
  if (text.find_first_not_of(" \t") == std::string_view::npos) return std::nullopt;
  std::optional<std::uint64_t> sum = sumFromText(text);
  if (!sum)
    throw CsvError(record.line, "sum: " + shown(text) + " is not a sum that --export writes");
  return sum;
}

CsvTable tableOf(const CsvRecord& record, bool withSum) {
  const std::size_t columns = kColumns + (withSum ? 1 : 0);
  if (record.fields.size() != columns)
    throw CsvError(record.line, std::to_string(columns) + " columns expected, " +
                                    std::to_string(record.fields.size()) +
                                    " found: " + shown(record.text));
  CsvTable table{record.line, tableNumber(record), {}, std::nullopt, {}};
  DescriptionRead description = descriptionFromText(record.fields[1]);
  if (!description.description) throw CsvError(record.line, "description: " + description.refusal);
  std::copy(description.description->begin(), description.description->end(), table.bytes.begin());
  table.asWritten = description.asWritten;
  for (int k = 0; k < kAmountCount; ++k) {
    const std::string_view text = record.fields[2 + k];
    std::optional<double> amount = amountFromText(text);
    if (!amount)
      throw CsvError(record.line, csvColumnNames()[2 + k] + ": " + shown(text) +
                                      (amountOutOfRange(text) ? kOutOfRange : " is not a number"));
    setAmountAt(table.bytes, k, *amount);
  }
  if (withSum) table.sum = sumOf(record);
  return table;
}

// What the file is, where it is not a CSV we read: UTF-16, or lines that end in CR alone.
void checkEncoding(std::string_view text) {
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
      (text.size() >= 2 && (text[0] == '\0' || text[1] == '\0')))
    throw CsvError(1, "the file is UTF-16; save it as UTF-8");
  const std::size_t end = text.find_first_of("\r\n");
  if (end != std::string_view::npos && text[end] == '\r' &&
      (end + 1 == text.size() || text[end + 1] != '\n'))
    throw CsvError(1, kCrAlone);
}

// True when the header has the sum column.
bool readHeader(CsvScanner& scanner) {
  CsvRecord header;
  if (!scanner.next(header)) throw CsvError(1, "there is no header line");
  const std::vector<std::string>& names = csvColumnNames();
  const auto named = [&](std::size_t count) {
    return header.fields.size() == count &&
           std::equal(header.fields.begin(), header.fields.end(), names.begin());
  };
  if (named(names.size())) return true;
  if (named(names.size() - 1)) return false;
  if (header.fields.size() == 1) {
    for (const auto& [separator, name] : {std::pair{';', "';'"}, std::pair{'\t', "tabs"}})
      if (header.fields[0].find(separator) != std::string_view::npos)
        throw CsvError(header.line,
                       std::string("the fields are separated by ") + name + ", not ','");
  }
  throw CsvError(header.line,
                 "the header is not \"table,description,field1,...,percent10\" with or without "
                 "\",sum\"");
}

}  // namespace

std::optional<long long> wholeNumberFromText(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value < 1'000'000'000) value = value * 10 + (c - '0');  // far above any table number
  }
  return value;
}

const std::string& csvHeader(bool withSum) {
  static const std::string header = [] {
    std::string line;
    for (const std::string& name : csvColumnNames()) line += (line.empty() ? "" : ",") + name;
    return line;
  }();
  static const std::string handMade = header.substr(0, header.rfind(','));
  return withSum ? header : handMade;
}

// Into one buffer, appended at once: the row's many small pieces cost more than their bytes.
void appendCsvRow(std::string& out, int table, const RecordBytes& bytes, bool withSum) {
  char row[kLongestRow];
  char* end = std::to_chars(row, row + 16, table).ptr;
  *end++ = ',';
  end = writeQuotedDescription(end, bytes.data());
  Description description{};
  std::copy_n(bytes.begin(), kDescriptionBytes, description.begin());
  Fingerprint fingerprint(table, description);
  for (int k = 0; k < kAmountCount; ++k) {
    *end++ = ',';
    FifteenDigits kept;
    end = writeAmountText(end, amountAt(bytes, k), &kept);
    fingerprint.add(kept);
  }
  if (withSum) {
    *end++ = ',';
    const std::string sum = sumText(fingerprint.value());
    end = std::copy(sum.begin(), sum.end(), end);
  }
  *end++ = '\r';
  *end++ = '\n';
  out.append(row, end);
}

std::string csvRow(int table, const RecordBytes& bytes, bool withSum) {
  std::string row;
  appendCsvRow(row, table, bytes, withSum);
  return row;
}

CsvTables readTablesCsv(std::string_view text) {
  checkEncoding(text);
  CsvScanner scanner(text);
  CsvTables read;
  read.withSum = readHeader(scanner);
  read.tables.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  std::vector<int> firstLine(kMaxTableCount + 1, 0);
  for (CsvRecord record; scanner.next(record);) {
    CsvTable table = tableOf(record, read.withSum);
    int& first = firstLine[table.table];
    if (first != 0)
      throw CsvError(record.line, "table " + std::to_string(table.table) +
                                      " is named twice (first on line " + std::to_string(first) +
                                      ")");
    first = record.line;
    read.tables.push_back(table);
  }
  return read;
}

void CsvLimits::take(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    if (line_ > kMostCsvLines)
      throw CsvError(line_, "more than " + std::to_string(kMostCsvLines) +
                                " lines, twice as many as the most tables a file holds");
    const std::size_t end = bytes.find('\n', at);
    const std::size_t length = (end == std::string_view::npos ? bytes.size() : end) - at;
    if (lineBytes_ + length > kLongestCsvLine) {
      // A whole file of lines that end in CR alone reads as one long line.
      if (line_ == 1 && bytes.substr(at, length).find('\r') != std::string_view::npos)
        throw CsvError(1, kCrAlone);
      throw CsvError(line_, "the line is longer than 64 KiB, more than any table's row");
    }
    if (end == std::string_view::npos) {
      lineBytes_ += length;
      return;
    }
    lineBytes_ = 0;
    at = end + 1;
    ++line_;
  }
}
