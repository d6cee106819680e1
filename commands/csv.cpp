#include "commands/csv.h"

#include <optional>

#include "commands/csv_fields.h"

namespace {

constexpr std::size_t kColumns = 2 + kAmountCount;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kLongestQuoted = 40;  // of a field shown in a message

const std::vector<std::string>& columnNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list = {"table", "description"};
    for (int k = 1; k <= 4; ++k) list.push_back("field" + std::to_string(k));
    for (int b = 1; b <= 10; ++b) {
      for (const char* name : {"over", "tax", "percent"}) list.push_back(name + std::to_string(b));
    }
    return list;
  }();
  return names;
}

// The fields of one record of the CSV text and the line it starts on.
struct CsvRecord {
  int line = 0;
  std::vector<std::string> fields;
};

// Splits the text into records as RFC 4180 has them; quoted fields may hold line ends.
class CsvScanner {
 public:
  explicit CsvScanner(std::string_view text) : text_(text) {
    if (text_.starts_with(kByteOrderMark)) text_.remove_prefix(kByteOrderMark.size());
  }

  // The next record that is not an empty line; false at the end of the text.
  bool next(CsvRecord& record) {
    while (lineEndLength() > 0) endLine();
    if (at_ >= text_.size()) return false;
    record.line = line_;
    record.fields.clear();
    for (;;) {
      record.fields.push_back(atQuote() ? quoted() : unquoted());
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size()) endLine();
      return true;
    }
  }

 private:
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

  std::string unquoted() {
    std::string field;
    while (at_ < text_.size() && text_[at_] != ',' && lineEndLength() == 0) {
      if (text_[at_] == '"') throw CsvError(line_, "a quote inside a field that is not quoted");
      field += text_[at_++];
    }
    return field;
  }

  std::string quoted() {
    const int start = line_;
    std::string field;
    for (++at_;; ++at_) {
      if (at_ >= text_.size()) throw CsvError(start, "a quoted field does not end");
      const char c = text_[at_];
      if (c == '"' && !(at_ + 1 < text_.size() && text_[at_ + 1] == '"')) break;
      if (c == '"') ++at_;  // a doubled quote stands for one
      if (c == '\n') ++line_;
      field += c;
    }
    ++at_;
    if (at_ < text_.size() && text_[at_] != ',' && lineEndLength() == 0)
      throw CsvError(line_, "text after the closing quote of a field");
    return field;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

std::string shown(std::string_view field) {
  if (field.size() <= kLongestQuoted) return "\"" + std::string(field) + "\"";
  return "\"" + std::string(field.substr(0, kLongestQuoted)) + "...\"";
}

int tableNumber(const CsvRecord& record) {
  const std::string& text = record.fields[0];
  std::optional<long long> number = wholeNumberFromText(text);
  if (!number) throw CsvError(record.line, "table: " + shown(text) + " is not a table number");
  if (*number < 1) throw CsvError(record.line, "table: tables are numbered from 1");
  if (*number > kMaxTableCount)
    throw CsvError(record.line, "table: " + shown(text) + " is above " +
                                    std::to_string(kMaxTableCount) + ", the most a file holds");
  return static_cast<int>(*number);
}

CsvTable tableOf(const CsvRecord& record) {
  if (record.fields.size() != kColumns)
    throw CsvError(record.line, std::to_string(kColumns) + " columns expected, " +
                                    std::to_string(record.fields.size()) + " found");
  CsvTable table{record.line, tableNumber(record), {}};
  DescriptionRead description = descriptionFromText(record.fields[1]);
  if (!description.description) throw CsvError(record.line, "description: " + description.refusal);
  TaxTableRecord tax;
  tax.Description = *description.description;
  for (int k = 0; k < kAmountCount; ++k) {
    const std::string& text = record.fields[2 + k];
    std::optional<double> amount = amountFromText(text);
    if (!amount)
      throw CsvError(record.line,
                     columnNames()[2 + k] + ": " + shown(text) + " is not a number a double holds");
    tax.amount(k) = *amount;
  }
  table.bytes = encodeRecord(tax);
  return table;
}

void readHeader(CsvScanner& scanner) {
  CsvRecord header;
  if (!scanner.next(header)) throw CsvError(1, "there is no header line");
  if (header.fields != columnNames())
    throw CsvError(header.line, "the header is not \"table,description,field1,...,percent10\"");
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

const std::string& csvHeader() {
  static const std::string header = [] {
    std::string line;
    for (const std::string& name : columnNames()) line += (line.empty() ? "" : ",") + name;
    return line;
  }();
  return header;
}

std::string csvRow(int table, const RecordBytes& bytes) {
  const TaxTableRecord record = decodeRecord(bytes);
  std::string row = std::to_string(table) + ",\"";
  row.reserve(400);
  for (char c : descriptionText(record.Description)) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
  for (int k = 0; k < kAmountCount; ++k) {
    row += ',';
    row += amountText(record.amount(k));
  }
  row += "\r\n";
  return row;
}

std::vector<CsvTable> readTablesCsv(std::string_view text) {
  CsvScanner scanner(text);
  readHeader(scanner);
  std::vector<CsvTable> tables;
  std::vector<int> firstLine(kMaxTableCount + 1, 0);
  for (CsvRecord record; scanner.next(record);) {
    CsvTable table = tableOf(record);
    int& first = firstLine[table.table];
    if (first != 0)
      throw CsvError(record.line, "table " + std::to_string(table.table) +
                                      " is named twice (first on line " + std::to_string(first) +
                                      ")");
    first = record.line;
    tables.push_back(table);
  }
  return tables;
}
