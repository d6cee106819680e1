#include "commands/csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "commands/fingerprint.h"
#include "platform/text/printable.h"
#include "store/csv_fields.h"
#include "store/plain_amount.h"

namespace {

constexpr std::size_t kColumns = 2 + kAmountCount;  // without the sum
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kLongestQuoted = 40;  // of a field shown in a message
constexpr const char* kOutOfRange =
    " is out of range of an amount (4.9e-324 to 1.8e308 either side of 0, or 0)";
constexpr const char* kCrAlone = "the lines end in CR alone; save it with CR LF or LF line ends";
static_assert(kLongestCsvLine >= 2 * kLongestCsvRow);

// The fields of one line of the CSV and its number. A field is a view of the line, or of
// `unquoted` where a doubled quote stood for one.
struct CsvRecord {
  int line = 0;
  std::string_view text;  // the line as it stands
  std::vector<std::string_view> fields;
  std::deque<std::string> unquoted;  // a deque: its strings never move
};

// Splits a line into fields as RFC 4180 has them. No field of a table can hold a line end, so a
// quoted field that runs past its line is refused where it opens.
class FieldSplitter {
 public:
  FieldSplitter(std::string_view line, CsvRecord& record) : text_(line), record_(record) {}

  void split() {
    record_.text = text_;
    record_.fields.clear();
    record_.unquoted.clear();
    for (;;) {
      record_.fields.push_back(atQuote() ? quoted() : unquoted());
      if (at_ >= text_.size()) return;
      ++at_;  // the comma
    }
  }

 private:
  bool atQuote() const { return at_ < text_.size() && text_[at_] == '"'; }

  std::string_view unquoted() {
    const std::size_t start = at_;
    for (; at_ < text_.size() && text_[at_] != ','; ++at_)
      if (text_[at_] == '"')
        throw CsvError(record_.line, "a quote inside a field that is not quoted");
    return text_.substr(start, at_ - start);
  }

  std::string_view quoted() {
    const std::size_t start = ++at_;
    bool doubled = false;
    for (;; ++at_) {
      if (at_ >= text_.size())
        throw CsvError(record_.line,
                       "the quote that opens a field here is not closed on this line");
      if (text_[at_] != '"') continue;
      if (!(at_ + 1 < text_.size() && text_[at_ + 1] == '"')) break;
      doubled = true;  // a doubled quote stands for one
      ++at_;
    }
    std::string_view field = text_.substr(start, at_ - start);
    ++at_;
    if (at_ < text_.size() && text_[at_] != ',')
      throw CsvError(record_.line, "text after the closing quote of a field");
    if (!doubled) return field;
    std::string& single = record_.unquoted.emplace_back();
    for (std::size_t i = 0; i < field.size(); ++i) {
      single += field[i];
      if (field[i] == '"') ++i;
    }
    return single;
  }

  std::string_view text_;
  CsvRecord& record_;
  std::size_t at_ = 0;
};

// The lines of a CSV as they are read, each at most kLongestCsvLine bytes, without its line end
// (LF, or CR LF): a line too long is refused before the rest of it is read.
class CsvLines {
 public:
  explicit CsvLines(const CsvSource& source) : source_(source), buffer_(kBlock + kLongestCsvLine) {
    while (end_ < 2 && fill()) {
    }
  }

  // The first bytes as read, for what they say of the encoding.
  std::string_view start() const { return rawStart_; }
  int number() const { return number_; }

  // The next line; false at the end of the input.
  bool next(std::string_view& line) {
    for (;;) {
      const char* begin = buffer_.data() + begin_;
      const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', end_ - begin_));
      const std::size_t length = feed ? static_cast<std::size_t>(feed - begin) : end_ - begin_;
      if (length > kLongestCsvLine) tooLong(std::string_view(begin, length));
      if (feed || ended_) {
        if (!feed && length == 0) return false;
        line = std::string_view(begin, length);
        if (feed && line.ends_with('\r')) line.remove_suffix(1);
        begin_ += length + (feed ? 1 : 0);
        ++number_;
        return true;
      }
      fill();
    }
  }

 private:
  static constexpr std::size_t kBlock = 65536;

  // Moves the part line to the front and reads after it; false at the end of the input. A
  // Ctrl-Z, a DOS end of file, ends it.
  bool fill() {
    if (ended_) return false;
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    const char* read = buffer_.data() + end_;
    const std::size_t n = source_(std::span(buffer_).subspan(end_));
    rawStart_.append(read, std::min(n, 2 - rawStart_.size()));
    const auto* stop = static_cast<const char*>(std::memchr(read, '\x1A', n));
    end_ = stop ? static_cast<std::size_t>(stop - buffer_.data()) : end_ + n;
    ended_ = n == 0 || stop;
    return !ended_;
  }

  [[noreturn]] void tooLong(std::string_view line) const {
    // A whole file of lines that end in CR alone reads as one long line.
    if (number_ == 0 && line.find('\r') != std::string_view::npos) throw CsvError(1, kCrAlone);
    throw CsvError(number_ + 1, "the line is longer than " +
                                    std::to_string(kLongestCsvLine / 1024) +
                                    " KiB, more than any table's row");
  }

  const CsvSource& source_;
  std::vector<char> buffer_;
  std::string rawStart_;
  std::size_t begin_ = 0, end_ = 0;
  bool ended_ = false;
  int number_ = 0;  // of the last line given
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

// An empty cell, or blanks and tabs alone.
bool blank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

std::optional<std::uint64_t> sumOf(const CsvRecord& record) {
  const std::string_view text = record.fields.back();
  if (blank(text)) return std::nullopt;
  std::optional<std::uint64_t> sum = sumFromText(text);
  if (!sum)
    throw CsvError(record.line, "sum: " + shown(text) + " is not a sum that --export writes");
  return sum;
}

// The row's cells into `bytes`, the record it gives.
CsvTable readRow(const CsvRecord& record, bool withSum, RecordBytes& bytes) {
  const std::size_t columns = kColumns + (withSum ? 1 : 0);
  if (record.fields.size() != columns)
    throw CsvError(record.line, std::to_string(columns) + " columns expected, " +
                                    std::to_string(record.fields.size()) +
                                    " found: " + shown(record.text));
  CsvTable table{record.line, tableNumber(record), std::nullopt, {}};
  DescriptionRead description = descriptionFromText(record.fields[1]);
  if (!description.description) throw CsvError(record.line, "description: " + description.refusal);
  std::copy(description.description->begin(), description.description->end(), bytes.begin());
  table.asWritten = description.asWritten;
  for (int k = 0; k < kAmountCount; ++k) {
    const std::string_view text = record.fields[2 + k];
    double amount = 0;
    if (!readAmount(text, amount))
      throw CsvError(record.line, csvColumnNames()[2 + k] + ": " + shown(text) +
                                      (amountOutOfRange(text) ? kOutOfRange : " is not a number"));
    setAmountAt(bytes, k, amount);
  }
  if (withSum) table.sum = sumOf(record);
  return table;
}

// A row as --export writes it, read in one pass with each field taken as it is scanned: a table
// number of digits alone, a description of printable ASCII without a doubled quote, amounts of
// digits with a point and a minus at most, the sum. False at anything else, which the general
// reading then takes: it reads the same, or names the fault.
class ExportedRow {
 public:
  ExportedRow(std::string_view line, LastConversion& last)
      : at_(line.data()), end_(line.data() + line.size()), last_(last) {}

  bool read(bool withSum, CsvTable& table, RecordBytes& bytes) {
    return tableNumber(table.table) && description(table.asWritten, bytes) &&
           amounts(withSum, bytes) && (!withSum || sum(table.sum));
  }

 private:
  bool comma() { return at_ != end_ && *at_++ == ','; }

  bool tableNumber(int& table) {
    constexpr int kMostDigits = 5;  // of 32767
    if (end_ - at_ < 8) return false;
    const std::uint64_t head = eightBytes(at_);
    const int digits = leadingDigits(head);
    if (digits == 0 || digits > kMostDigits) return false;
    table = static_cast<int>(digitsValue(head, digits));
    at_ += digits;
    return table >= 1 && table <= kMaxTableCount && comma();
  }

  bool description(Description& asWritten, RecordBytes& bytes) {
    if (exportedDescription(asWritten, bytes)) return true;
    const bool quoted = at_ != end_ && *at_ == '"';
    const char* const start = at_ + (quoted ? 1 : 0);
    const char* const stop = std::find(start, end_, quoted ? '"' : ',');
    if (stop == end_ || (!quoted && std::find(start, stop, '"') != stop)) return false;
    at_ = stop + (quoted ? 1 : 0);
    Description read{};
    if (!asciiDescription(std::string_view(start, stop), read, asWritten) || !comma()) return false;
    std::copy(read.begin(), read.end(), bytes.begin());
    return true;
  }

  // 15 printable ASCII bytes in quotes, none a quote, and the comma: the bytes as they are.
  bool exportedDescription(Description& asWritten, RecordBytes& bytes) {
    constexpr int kQuoted = 2 + kDescriptionBytes;
    if (end_ - at_ <= kQuoted || at_[0] != '"' || at_[kQuoted - 1] != '"' || at_[kQuoted] != ',' ||
        !printableNoQuote(eightBytes(at_ + 1)) || !printableNoQuote(eightBytes(at_ + 8)))
      return false;
    std::memcpy(asWritten.data(), at_ + 1, kDescriptionBytes);
    std::memcpy(bytes.data(), at_ + 1, kDescriptionBytes);
    at_ += kQuoted + 1;
    return true;
  }

  // Whether each of the eight bytes lies from ' ' to '~' and none is a quote.
  static bool printableNoQuote(std::uint64_t bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101, kTops = 0x8080808080808080;
    const std::uint64_t quotes = bytes ^ (kOnes * '"');
    const bool anyQuote = ((quotes - kOnes) & ~quotes & kTops) != 0;
    // Below 0x80 each, no addition carries from one byte into the next.
    return (bytes & kTops) == 0 && ((bytes + kOnes * (0x80 - ' ')) & kTops) == kTops &&
           ((bytes + kOnes) & kTops) == 0 && !anyQuote;
  }

  bool amounts(bool withSum, RecordBytes& bytes) {
    const int commas = withSum ? kAmountCount : kAmountCount - 1;  // the amounts with one after
    for (int k = 0; k < kAmountCount;) {
      // Most of a table's amounts are 0, many after one another: up to four "0," at once, the
      // four cleared whatever their count, as the amounts after the zeros are written anyway.
      if (k + 4 <= commas && end_ - at_ >= 8) {
        const int zeros = std::countr_zero(eightBytes(at_) ^ eightBytes("0,0,0,0,")) / 16;
        std::memset(bytes.data() + kDescriptionBytes + 8 * k, 0, 4 * 8);
        k += zeros;
        at_ += 2 * zeros;
        if (zeros > 0) continue;
      }
      double amount = 0;
      if (!readPlainAmount(at_, end_, amount, &last_)) return false;
      setAmountAt(bytes, k, amount);
      if (++k <= commas && !comma()) return false;
    }
    return withSum || at_ == end_;
  }

  bool sum(std::optional<std::uint64_t>& sum) {
    if (std::uint64_t value = 0; exportedSum(value)) {
      sum = value;
      return true;
    }
    const std::string_view text(at_, end_);
    if (std::any_of(at_, end_, [](char c) { return c == ',' || c == '"'; })) return false;
    if (blank(text)) {
      sum = std::nullopt;
      return true;
    }
    sum = sumFromText(text);
    return sum.has_value();
  }

  // "s" and 16 hexadecimal digits in small letters, up to the line's end.
  bool exportedSum(std::uint64_t& value) const {
    if (end_ - at_ != kSumTextBytes || *at_ != 's') return false;
    std::uint32_t high = 0, low = 0;
    if (!hexDigits(eightBytes(at_ + 1), high) || !hexDigits(eightBytes(at_ + 9), low)) return false;
    value = std::uint64_t{high} << 32 | low;
    return true;
  }

  // Eight digits from 0 to 9 and a to f, the first the highest; false at any other byte.
  static bool hexDigits(std::uint64_t bytes, std::uint32_t& value) {
    constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7F, kTops = 0x8080808080808080;
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    // Each of 0 to 9 becomes 0 to 9, each of a to f 1 to 6; adding 0x76 or 0x79 carries into
    // the top bit from 10 or 7 up, and 0x7F from 1 up, where the top bit was clear.
    const std::uint64_t digits = bytes ^ (kOnes * '0'), letters = bytes ^ (kOnes * '`');
    const std::uint64_t notDigit = (((digits & kLow) + kOnes * 0x76) | digits) & kTops;
    const std::uint64_t letter = ~((((letters & kLow) + kOnes * 0x79) | letters) & kTops) &
                                 (((letters & kLow) + kLow) & kTops);
    if ((~notDigit & kTops) + letter != kTops) return false;
    // The nibbles, 9 more for a letter, the first byte's in the highest; then packed.
    std::uint64_t nibbles = (bytes & (kOnes * 15)) + (letter >> 7) * 9;
    if constexpr (std::endian::native == std::endian::little) nibbles = __builtin_bswap64(nibbles);
    nibbles = (nibbles | nibbles >> 4) & 0x00FF00FF00FF00FF;
    nibbles = (nibbles | nibbles >> 8) & 0x0000FFFF0000FFFF;
    value = static_cast<std::uint32_t>(nibbles | nibbles >> 16);
    return true;
  }

  const char* at_;
  const char* end_;
  LastConversion& last_;
};

// What the file is, where it is not a CSV we read: UTF-16, from its first bytes.
void checkEncoding(std::string_view start) {
  if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF") ||
      (start.size() >= 2 && (start[0] == '\0' || start[1] == '\0')))
    throw CsvError(1, "the file is UTF-16; save it as UTF-8");
}

// Lines that hold no table: empty ones, and those of commas, blanks and tabs alone, as a sheet
// writes its cleared rows.
bool holdsNothing(std::string_view line) {
  return line.find_first_not_of(", \t") == std::string_view::npos;
}

// The first line that holds something. Line 1 tells lines that end in CR alone: it then holds
// a CR that did not end it.
bool nextHeaderLine(CsvLines& lines, std::string_view& line) {
  if (!lines.next(line)) return false;
  if (line.find('\r') != std::string_view::npos) throw CsvError(1, kCrAlone);
  if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  while (holdsNothing(line))
    if (!lines.next(line)) return false;
  return true;
}

// True when the header has the sum column.
bool readHeader(CsvLines& lines) {
  std::string_view line;
  if (!nextHeaderLine(lines, line)) throw CsvError(1, "there is no header line");
  CsvRecord header;
  header.line = lines.number();
  FieldSplitter(line, header).split();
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

// Each row straight into the next of the records; every table named once, so never more rows
// than the records were reserved for (a row beyond them, necessarily a repeat, is read aside).
void readRows(CsvLines& lines, CsvTables& read) {
  std::vector<int> firstLine(kMaxTableCount + 1, 0);
  CsvRecord record;
  RecordBytes aside{};
  LastConversion last;
  for (std::string_view line; lines.next(line);) {
    if (holdsNothing(line)) continue;
    const bool full = read.records.size() == kMaxTableCount;
    RecordBytes& bytes = full ? aside : read.records.emplace_back();
    CsvTable table{lines.number(), 0, std::nullopt, {}};
    if (!ExportedRow(line, last).read(read.withSum, table, bytes)) {
      record.line = lines.number();
      FieldSplitter(line, record).split();
      table = readRow(record, read.withSum, bytes);
    }
    int& first = firstLine[table.table];
    if (first != 0)
      throw CsvError(table.line, "table " + std::to_string(table.table) +
                                     " is named twice (first on line " + std::to_string(first) +
                                     ")");
    first = table.line;
    read.tables.push_back(table);
  }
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
  char row[kLongestCsvRow];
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
    end = writeSumText(end, fingerprint.value());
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

CsvTables readTablesCsv(const CsvSource& source) {
  CsvLines lines(source);
  checkEncoding(lines.start());
  CsvTables read;
  read.withSum = readHeader(lines);
  read.tables.reserve(kMaxTableCount);
  read.records.reserve(kMaxTableCount);
  readRows(lines, read);
  return read;
}

CsvTables readTablesCsv(std::string_view text) {
  return readTablesCsv([&text](std::span<char> into) {
    const std::size_t n = std::min(into.size(), text.size());
    std::copy_n(text.begin(), n, into.begin());
    text.remove_prefix(n);
    return n;
  });
}
