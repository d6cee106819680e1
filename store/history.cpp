/*
 * Turns the tables of one write into a block of history text and parses such lines back.
 * writeHistoryBlock fills one buffer through writeTable, folds each filled piece into a running
 * checksum, hands it on, and closes with a line that carries the count and the checksum.
 * parseHistoryLine splits a line at its tabs and gives the fields to the parser of its kind.
 * Descriptions, amounts and times are accepted only when writing them again gives the same text.
 * Both directions number the cells alike: the description first, then the amounts.
 */
#include "store/history.h"

#include <pwd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/text/printable.h"
#include "store/crc32.h"
#include "store/csv_fields.h"

namespace {

constexpr int kDescriptionColumn = 1;
constexpr int kFirstAmountColumn = 2;
// The longest line of a table: an added one, every amount at its longest.
constexpr std::size_t kLongestLine = 2048;
// A run of zero amounts, each after a tab; copied whole, whatever its length.
constexpr std::size_t kZeroRunBytes = 2 * kAmountCount;
// The 24 bytes cover the kind, the table number, their tabs and the line end. The zero run is
// counted on top because writeAmounts copies it whole, past what the line keeps. Longer amount
// texts or more amounts stop the build here instead of overrunning the buffer.
static_assert(kLongestLine > 24 + kLongestQuotedDescription +
                                 kAmountCount * (1 + kLongestAmountText) + kZeroRunBytes);

void appendQuoted(std::string& out, const std::uint8_t* description) {
  char text[kLongestQuotedDescription];
  out.append(text, writeQuotedDescription(text, description));
}

void appendField(std::string& out, std::string_view field) {
  out += '\t';
  out += field;
}

// Each line is made in place, as the export makes its rows: its many small pieces appended one
// by one would cost more than their bytes.
char* writeTableFields(char* out, std::string_view kind, int table, const RecordBytes& bytes) {
  // Room is not checked here: the caller leaves enough after `out` and goes on from the returned
  // end.
  out = std::copy(kind.begin(), kind.end(), out);
  *out++ = '\t';
  // Sixteen characters hold any int, so the result's error is not looked at.
  out = std::to_chars(out, out + 16, table).ptr;
  *out++ = '\t';
  return writeQuotedDescription(out, bytes.data());
}

// The cell of a record as the export writes it, read in place.
char* writeCellText(char* out, int column, const RecordBytes& record) {
  if (column == kDescriptionColumn) return writeQuotedDescription(out, record.data());
  return writeAmountText(out, amountAt(record, column - kFirstAmountColumn));
}

// In place, an amount as one 8-byte word.
std::uint64_t amountBits(const RecordBytes& record, int k) {
  // Copied with memcpy because the bytes carry no promise of alignment. As bits, 0 and -0 count as
  // different.
  std::uint64_t bits = 0;
  std::memcpy(&bits, record.data() + kDescriptionBytes + 8 * k, sizeof bits);
  return bits;
}

// The columns whose cells differ, a bit for each, all compared without a test of their own.
std::uint64_t differingColumns(const RecordBytes& a, const RecordBytes& b) {
  // The description takes bit 1 and amount k takes bit 2 + k: a change of the description and of
  // amount 0 gives binary 110, which is 6.
  std::uint64_t columns = std::uint64_t{std::memcmp(a.data(), b.data(), kDescriptionBytes) != 0}
                          << kDescriptionColumn;
  for (int k = 0; k < kAmountCount; ++k)
    columns |= std::uint64_t{amountBits(a, k) != amountBits(b, k)} << (kFirstAmountColumn + k);
  return columns;
}

// One line for each cell that differs, after the lines' start, alike for all, made once.
char* writeCells(char* out, const WrittenTable& t, long long& lines) {
  // The first line's start is written where it belongs and later lines copy it from there, so
  // `out` must keep pointing at it while `end` moves on.
  const std::size_t startBytes =
      static_cast<std::size_t>(writeTableFields(out, "cell", t.table, *t.before) - out);
  char* end = out;
  // Clearing the lowest set bit visits the columns in ascending order: 6 gives column 1, the
  // remaining 4 gives column 2, and 0 ends the loop.
  for (std::uint64_t columns = differingColumns(*t.before, *t.after); columns != 0;
       columns &= columns - 1) {
    const int column = std::countr_zero(columns);
    if (end != out) std::memcpy(end, out, startBytes);
    end += startBytes;
    *end++ = '\t';
    const std::string& name = csvColumnName(column);
    end = std::copy(name.begin(), name.end(), end);
    *end++ = '\t';
    end = writeCellText(end, column, *t.before);
    *end++ = '\t';
    end = writeCellText(end, column, *t.after);
    *end++ = '\n';
    ++lines;
  }
  return end;
}

// The amounts, each after a tab. Most are 0 (bits 0; -0 is written as "-0"): the zeros before
// each other amount are copied at once from a line of them, with no call or test of their own.
char* writeAmounts(char* out, const RecordBytes& record) {
  static constexpr char kZeros[kZeroRunBytes + 1] =
      "\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t"
      "0\t0\t0\t0";
  std::uint64_t others = 0;
  for (int k = 0; k < kAmountCount; ++k) others |= std::uint64_t{amountBits(record, k) != 0} << k;
  int next = 0;
  for (; others != 0; others &= others - 1) {
    const int k = std::countr_zero(others);
    // The whole run is copied even where fewer zeros are due; `out` steps past only those needed
    // and the next write covers the rest. With amounts 0, 0, 5 and then zeros, `next` is 0 and k
    // is 2, so 4 bytes are kept, a tab and the 5 follow, and `next` becomes 3.
    std::memcpy(out, kZeros, kZeroRunBytes);
    out += 2 * (k - next);
    *out++ = '\t';
    out = writeAmountText(out, amountAt(record, k));
    next = k + 1;
  }
  // The zeros after the last other amount: in that example 2 * (34 - 3) = 62 bytes are kept. When
  // the last amount is not 0, none are kept, yet the run is still written past the end, so the
  // buffer needs that much to spare.
  std::memcpy(out, kZeros, kZeroRunBytes);
  return out + 2 * (kAmountCount - next);
}

// The table's lines, counted in `lines`.
char* writeTable(char* out, const WrittenTable& t, long long& lines) {
  // A table with no earlier bytes is written whole, a changed one gets a line for each changed
  // cell, and one written back with the same bytes gets a single "saved" line.
  if (t.before && *t.before != *t.after) return writeCells(out, t, lines);
  ++lines;
  if (!t.before) out = writeAmounts(writeTableFields(out, "added", t.table, *t.after), *t.after);
  if (t.before) out = writeTableFields(out, "saved", t.table, *t.before);
  *out++ = '\n';
  return out;
}

// An empty name still gets its tab, so the line keeps the five fields that parseWrite asks for.
void appendWriteLine(std::string& out, std::time_t when, const HistoryAuthor& author) {
  out += "write";
  appendField(out, utcText(when));
  appendField(out, printableName(author.user));
  appendField(out, std::to_string(author.uid));
  appendField(out, printableName(author.program));
  out += '\n';
}

// Padded with zeros because parseEnd refuses a checksum that is not 8 characters long: 255 becomes
// "000000ff".
std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// ---- parsing

std::vector<std::string_view> fieldsOf(std::string_view text) {
  // Two tabs in a row give an empty field, and an empty text gives one empty field. The result
  // therefore has at least one entry, and parseHistoryLine may read fields[0] without a test.
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    const std::size_t tab = text.find('\t', at);
    fields.push_back(text.substr(at, tab == std::string_view::npos ? tab : tab - at));
    if (tab == std::string_view::npos) return fields;
    at = tab + 1;
  }
}

bool numberFrom(std::string_view text, long long& value, int base = 10) {
  if (text.empty()) return false;
  // The number has to take up the whole text: "12x", " 12" and "+12" are refused, as is a value
  // too large for long long. A leading minus is accepted, hence the range tests in tableFrom and
  // parseWrite.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

bool tableFrom(std::string_view text, int& table) {
  long long n = 0;
  // A leading zero is refused so that a table has one spelling: "7" passes, "07" does not.
  if (!numberFrom(text, n) || n < 1 || n > kMaxTableCount || text.front() == '0') return false;
  table = static_cast<int>(n);
  return true;
}

// A quoted description exactly as historyBlock writes it: 15 glyphs, quotes doubled.
bool descriptionFrom(std::string_view text, Description& description) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  std::string inner;
  // Undoes the doubling: a quote is kept and the character after it is skipped unseen. Where that
  // character was not a second quote, the text written again below differs and is refused.
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    inner += text[i];
    if (text[i] == '"') ++i;
  }
  const DescriptionRead read = descriptionFromText(inner);
  if (!read.description) return false;
  std::string again;
  // Catches a spelling that descriptionFromText accepts but the export would not write.
  // `description` is filled in even when the answer is then false.
  appendQuoted(again, read.description->data());
  description = *read.description;
  return again == text;
}

bool cellFrom(int column, std::string_view text, CellBytes& cell) {
  if (column == kDescriptionColumn) {
    Description description{};
    if (!descriptionFrom(text, description)) return false;
    std::copy(description.begin(), description.end(), cell.bytes.begin());
    return true;
  }
  const std::optional<double> amount = amountFromText(text);
  // An amount must be spelled as amountText spells it: "4300" passes, "04300" does not. It then
  // goes through a blank record, so that setAmountAt alone decides its byte layout.
  if (!amount || amountText(*amount) != text) return false;
  RecordBytes record{};
  setAmountAt(record, column - kFirstAmountColumn, *amount);
  cell = cellOf(record, column);
  return true;
}

int columnNamed(std::string_view name) {
  for (int column = kDescriptionColumn; column < kFirstAmountColumn + kAmountCount; ++column)
    if (csvColumnName(column) == name) return column;
  // Cells begin at column 1, which leaves 0 free to mean that no column has this name.
  return 0;
}

using Fields = std::vector<std::string_view>;

std::string parseWrite(const Fields& f, HistoryLine& line) {
  long long uid = 0;
  if (f.size() != 5) return "a write's line has 5 fields";
  if (!utcFromText(f[1], line.when)) return "the time is not one such as 2026-12-25T17:53:35Z";
  if (!numberFrom(f[3], uid) || uid < 0) return "the uid is not a number";
  line.author = {std::string(f[2]), uid, std::string(f[4])};
  return "";
}

std::string parseCell(const Fields& f, HistoryLine& line) {
  if (f.size() != 6) return "a cell's line has 6 fields";
  line.column = columnNamed(f[3]);
  if (line.column == 0) return "\"" + printableName(f[3]) + "\" is not a column of a table";
  if (!cellFrom(line.column, f[4], line.before))
    return "the old value is not one the export writes";
  if (!cellFrom(line.column, f[5], line.after)) return "the new value is not one the export writes";
  return "";
}

std::string parseAdded(const Fields& f, HistoryLine& line) {
  if (f.size() != 3 + kAmountCount) return "an added table's line has 37 fields";
  // The description stands at the start of a record and parseTableLine has already parsed it; the
  // loop fills in the amounts after it.
  std::copy(line.description.begin(), line.description.end(), line.added.begin());
  for (int k = 0; k < kAmountCount; ++k) {
    CellBytes cell;
    if (!cellFrom(kFirstAmountColumn + k, f[3 + k], cell))
      return csvColumnName(kFirstAmountColumn + k) + " is not an amount the export writes";
    setCell(line.added, kFirstAmountColumn + k, cell);
  }
  return "";
}

std::string parseEnd(const Fields& f, HistoryLine& line) {
  long long lines = 0, checksum = 0;
  // The count is at least 1 because the write line is counted too, and its upper limit keeps it
  // inside an int. The checksum is read as a long long because 8 hex digits can exceed a signed
  // 32-bit number.
  if (f.size() != 3 || !numberFrom(f[1], lines) || lines < 1 || lines > 1 << 30 ||
      f[2].size() != 8 || !numberFrom(f[2], checksum, 16))
    return "an end line is \"end\", the block's line count and its checksum";
  line.lines = static_cast<int>(lines);
  line.checksum = static_cast<std::uint32_t>(checksum);
  return "";
}

// A table's line: its kind, the table and its description first.
std::string parseTableLine(const Fields& f, HistoryLine& line) {
  if (f.size() < 3 || !tableFrom(f[1], line.table)) return "the table is not a table number";
  if (!descriptionFrom(f[2], line.description)) return "the description is not 15 glyphs in quotes";
  if (line.kind == HistoryLine::kCell) return parseCell(f, line);
  if (line.kind == HistoryLine::kAdded) return parseAdded(f, line);
  return f.size() == 3 ? "" : "a saved table's line has 3 fields";
}

}  // namespace

int cellOffset(int column) {
  // Column 2 is amount 0, right after the description; column 4 is amount 2, 16 bytes further on.
  // The column is not checked here and must lie between 1 and 1 + kAmountCount.
  return column == kDescriptionColumn ? 0 : kDescriptionBytes + 8 * (column - kFirstAmountColumn);
}

int cellLength(int column) { return column == kDescriptionColumn ? kDescriptionBytes : 8; }

CellBytes cellOf(const RecordBytes& record, int column) {
  // The bytes past the cell's length stay zero, so two amount cells compare equal exactly when
  // their 8 bytes do.
  CellBytes cell;
  std::copy_n(record.begin() + cellOffset(column), cellLength(column), cell.bytes.begin());
  return cell;
}

void setCell(RecordBytes& record, int column, const CellBytes& cell) {
  std::copy_n(cell.bytes.begin(), cellLength(column), record.begin() + cellOffset(column));
}

std::string cellText(int column, const CellBytes& cell) {
  // A blank record carries the cell because writeCellText reads from a record; only the bytes of
  // this column matter.
  RecordBytes record{};
  setCell(record, column, cell);
  char text[kLongestLine];
  return {text, writeCellText(text, column, record)};
}

std::string loginNameOf(unsigned uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  // getpwuid_r puts the entry's strings in this buffer, so the name is copied into the result
  // before the buffer goes. A uid without an entry returns 0 with `found` null; a failed lookup
  // gives "" as well.
  std::string buffer(16384, '\0');
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return "";
  return found->pw_name;
}

// The pieces reach `put` in order. Each view points into a buffer that is used again, so `put` has
// to use or copy it before returning. A write of no tables still gives one piece, the write line
// and the end line.
void writeHistoryBlock(std::time_t when, const HistoryAuthor& author,
                       const std::vector<WrittenTable>& tables,
                       const std::function<void(std::string_view piece)>& put) {
  std::string writeLine;
  appendWriteLine(writeLine, when, author);
  // The lines are made in place, a piece at a time: room for a piece, the lines of one more
  // table, and the end line.
  std::string piece(std::max(kHistoryPieceBytes, writeLine.size()) +
                        (1 + kAmountCount) * kLongestLine + kLongestLine,
                    '\0');
  char* const begin = piece.data();
  char* end = std::copy(writeLine.begin(), writeLine.end(), begin);
  long long lines = 1;  // the write line
  std::uint32_t checksum = 0;
  for (const WrittenTable& t : tables) {
    // There is room because each turn starts with `end` less than kHistoryPieceBytes in, or just
    // after the write line, and a table makes at most 1 + kAmountCount lines.
    end = writeTable(end, t, lines);
    if (static_cast<std::size_t>(end - begin) < kHistoryPieceBytes) continue;
    const std::string_view made(begin, static_cast<std::size_t>(end - begin));
    checksum = historyChecksum(checksum, made);
    put(made);
    end = begin;
  }
  // Taken before the end line is added, since the checksum covers the lines before it and not the
  // end line itself.
  checksum = historyChecksum(checksum, {begin, static_cast<std::size_t>(end - begin)});
  const std::string endLine = "end\t" + std::to_string(lines) + "\t" + hex8(checksum) + "\n";
  end = std::copy(endLine.begin(), endLine.end(), end);
  put({begin, static_cast<std::size_t>(end - begin)});
}

std::string historyBlock(std::time_t when, const HistoryAuthor& author,
                         const std::vector<WrittenTable>& tables) {
  std::string block;
  writeHistoryBlock(when, author, tables, [&](std::string_view piece) { block += piece; });
  return block;
}

ParsedHistoryLine parseHistoryLine(std::string_view text) {
  static constexpr std::pair<std::string_view, HistoryLine::Kind> kKinds[] = {
      {"write", HistoryLine::kWrite},
      {"cell", HistoryLine::kCell},
      {"added", HistoryLine::kAdded},
      {"saved", HistoryLine::kSaved},
      {"end", HistoryLine::kEnd}};
  const Fields fields = fieldsOf(text);
  ParsedHistoryLine parsed;
  const auto* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                  [&](const auto& k) { return k.first == fields[0]; });
  if (kind == std::end(kKinds)) {
    parsed.refusal = "a line begins with write, cell, added, saved or end";
    return parsed;
  }
  // Set before the parsers run, because parseTableLine chooses by it.
  parsed.line.kind = kind->second;
  switch (kind->second) {
    case HistoryLine::kWrite:
      parsed.refusal = parseWrite(fields, parsed.line);
      break;
    case HistoryLine::kEnd:
      parsed.refusal = parseEnd(fields, parsed.line);
      break;
    default:
      parsed.refusal = parseTableLine(fields, parsed.line);
  }
  // An empty refusal is the parsers' sign of success. When `ok` is false, `line` may be partly
  // filled.
  parsed.ok = parsed.refusal.empty();
  return parsed;
}

std::string utcText(std::time_t when) {
  std::tm utc{};
  char text[32];
  // A time that cannot be put into this form gives "?", which utcFromText refuses by its length.
  if (!::gmtime_r(&when, &utc) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0)
    return "?";
  return text;
}

bool utcFromText(std::string_view text, std::time_t& when) {
  // Tested first because the fixed positions below are read without a check of their own.
  if (text.size() != 20) return false;
  const auto digits = [&](std::size_t at, std::size_t count, int& value) {
    long long n = 0;
    const bool ok = numberFrom(text.substr(at, count), n);
    value = static_cast<int>(n);
    return ok;
  };
  std::tm utc{};
  int year = 0, month = 0;
  const bool shaped = text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' &&
                      text[16] == ':' && text[19] == 'Z';
  if (!shaped || !digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, utc.tm_mday) ||
      !digits(11, 2, utc.tm_hour) || !digits(14, 2, utc.tm_min) || !digits(17, 2, utc.tm_sec))
    return false;
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  // timegm carries fields that are out of range, so 2026-02-30 becomes 2 March; written again it
  // gives another text and the answer is false. `when` has been overwritten by then.
  when = ::timegm(&utc);
  return utcText(when) == text;
}

// The writer feeds whole pieces and the reader single lines, so both rely on the result not
// depending on where the text is cut.
std::uint32_t historyChecksum(std::uint32_t crc, std::string_view text) {
  return crc32Of(crc, text.data(), text.size());
}
