#pragma once
// The history beside the tax file (QUORBEL.HST): every write of ours appended as one block of
// lines of tab-separated fields, for a person to read and a program to parse:
//   write  2026-12-25T17:53:35Z  alice  1000  --import tables.csv
//   cell   3  "01 SINGLE      "  field1  4300  4400
//   added  7  "NEW            "  0.009999999776482582  ...  (all 34 amounts)
//   saved  4  "04 MARRIED     "  (written as it stood)
//   end    4  1a2b3c4d  (the block's lines before it and their CRC-32)
// A cell names the table by its description before the write; amounts and descriptions are the
// export's texts, so every bit is kept. Lines that begin with # are comments.
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/taxrecord.h"

// An 8.3 name that is neither of the package's own files.
inline constexpr std::string_view kHistoryFileName = "QUORBEL.HST";
// The first line of a new history.
inline constexpr std::string_view kHistoryTitle =
    "# paytable history: one block per write, tab-separated; see paytable(1)\n";

// Who made a write, and with what: "screen", or "--import" and the CSV's name.
struct HistoryAuthor {
  std::string user;  // the effective user's login name ("" when it has none)
  long long uid = 0;
  std::string program;
};

// A table as one write wrote it: its bytes before (none for a table it added) and after.
struct WrittenTable {
  int table = 0;
  const RecordBytes* before = nullptr;
  const RecordBytes* after = nullptr;
};

// The login name of a user, "" for a uid without one.
std::string loginNameOf(unsigned uid);

// The block of one write, given to `put` in pieces of at most about kHistoryPieceBytes as it is
// made, so that a write of every table never holds its whole block.
inline constexpr std::size_t kHistoryPieceBytes = 256 * 1024;
void writeHistoryBlock(std::time_t when, const HistoryAuthor& author,
                       const std::vector<WrittenTable>& tables,
                       const std::function<void(std::string_view piece)>& put);
// The same block whole.
std::string historyBlock(std::time_t when, const HistoryAuthor& author,
                         const std::vector<WrittenTable>& tables);

// A cell's bytes in a record: column 1 the description, column 2 + k amount k.
struct CellBytes {
  std::array<std::uint8_t, kDescriptionBytes> bytes{};
  bool operator==(const CellBytes&) const = default;
};
int cellOffset(int column);
int cellLength(int column);
CellBytes cellOf(const RecordBytes& record, int column);
void setCell(RecordBytes& record, int column, const CellBytes& cell);
// The cell's text as the export writes it.
std::string cellText(int column, const CellBytes& cell);

// One line of a history, parsed.
struct HistoryLine {
  enum Kind { kWrite, kCell, kAdded, kSaved, kEnd } kind = kWrite;
  std::time_t when = 0;  // kWrite
  HistoryAuthor author;  // kWrite
  int table = 0;         // kCell, kAdded, kSaved
  Description description{};
  int column = 0;  // kCell
  CellBytes before, after;
  RecordBytes added{};  // kAdded: the whole record
  int lines = 0;        // kEnd: the block's lines before it
  std::uint32_t checksum = 0;
};

// The line without its line end, or the reason it does not parse.
struct ParsedHistoryLine {
  bool ok = false;
  HistoryLine line;
  std::string refusal;
};
ParsedHistoryLine parseHistoryLine(std::string_view text);

// "2026-12-25T17:53:35Z" and back; a text that is not one gives false.
std::string utcText(std::time_t when);
bool utcFromText(std::string_view text, std::time_t& when);
// The CRC-32 of a block's text, continued from `crc` (0 to begin).
std::uint32_t historyChecksum(std::uint32_t crc, std::string_view text);
