/*
 * Prints the tax file's history as text, one block per write. The operand is checked first, then a
 * snapshot of the history is taken under the store's read lock and read once the lock is let go.
 * The lines go in order to a printer that holds back each write's head until a line passes the
 * table filter. Damage goes to the error report and turns the exit code to 1.
 */
#include "commands/history.h"

#include <optional>

#include "commands/as_of_time.h"
#include "commands/csv.h"
#include "commands/table_name.h"
#include "store/csv_fields.h"
#include "store/history_reader.h"
#include "store/taxstore.h"

namespace {

std::string lineText(const HistoryLine& line) {
  const std::string name = tableName(line.table, line.description) + ": ";
  if (line.kind == HistoryLine::kSaved) return name + "saved as it stood";
  if (line.kind == HistoryLine::kAdded) {
    std::string row = csvRow(line.table, line.added);
    // The row's own line end goes, since take() adds one.
    row.erase(row.find_last_not_of("\r\n") + 1);
    return name + "added: " + row;
  }
  // Column 1 is the description, quoted so that blanks at its ends show; the others are amounts.
  if (line.column == 1) {
    Description before{}, after{};
    std::copy_n(line.before.bytes.begin(), kDescriptionBytes, before.begin());
    std::copy_n(line.after.bytes.begin(), kDescriptionBytes, after.begin());
    return name + "description \"" + descriptionText(before) + "\" -> \"" + descriptionText(after) +
           "\"";
  }
  return name + csvColumnName(line.column) + " " + cellText(line.column, line.before) + " -> " +
         cellText(line.column, line.after);
}

// The block of one write, its head shown only once a line of it is.
class Blocks {
 public:
  Blocks(const CommandIo& io, std::optional<int> table) : io_(io), table_(table) {}

  void take(const HistoryLine& line) {
    if (line.kind == HistoryLine::kWrite) {
      // The head waits here: with a filter on table 3, a write that touched just table 5 prints
      // nothing, not even its head.
      head_ = headText(line);
      shown_ = false;
    }
    if (line.kind == HistoryLine::kWrite || line.kind == HistoryLine::kEnd) return;
    if (table_ && line.table != *table_) return;
    // blocks_ counts the heads shown, not the writes read, so the blank line falls between blocks
    // and not before the first.
    if (!shown_) writeOut(io_, (blocks_++ > 0 ? "\n" : "") + head_);
    shown_ = true;
    writeOut(io_, lineText(line) + "\n");
  }

 private:
  static std::string headText(const HistoryLine& line) {
    const std::string user = line.author.user.empty() ? "?" : line.author.user;
    return localTimeText(line.when) + "  " + user + " (uid " + std::to_string(line.author.uid) +
           ")  " + line.author.program + "\n";
  }

  const CommandIo& io_;
  std::optional<int> table_;
  std::string head_;
  bool shown_ = false;
  int blocks_ = 0;
};

std::optional<int> tableOperand(std::string_view text) {
  // Empty means no filter; 0, a negative number or one above kMaxTableCount throws, before the tax
  // file is opened.
  if (text.empty()) return std::nullopt;
  const std::optional<long long> n = wholeNumberFromText(text);
  if (!n || *n < 1 || *n > kMaxTableCount)
    throw CommandError("--history: \"" + std::string(text) + "\" is not a table number");
  return static_cast<int>(*n);
}

}  // namespace

int runHistory(std::string_view table, std::string_view dir, const CommandIo& io) {
  const std::optional<int> only = tableOperand(table);
  TaxStore file;
  openCommandTaxFile(file, dir, io, false);
  // Optional so that it can be built inside the lock's scope and outlive it: slow output then
  // keeps no lock held.
  std::optional<HistorySnapshot> history;
  {
    TaxStore::ReadLock reading(file);
    history.emplace(file);
  }
  if (!history->exists()) {
    report(io, history->name() + ": no history yet; each write of paytable starts or adds to it");
    return 0;
  }
  if (!history->distrust().empty())
    report(io, history->name() + ": " + history->distrust() + "; what it says may not be so");
  Blocks blocks(io, only);
  bool damaged = false;
  history->read({[&](const HistoryLine& line, int) { blocks.take(line); },
                 [&](int number, const std::string& reason) {
                   // The lines before the damage go out first, so that the report follows them
                   // where both streams share a terminal.
                   flushOut(io);
                   report(io, history->name() + ":" + std::to_string(number) + ": " + reason);
                   damaged = true;
                 }});
  flushOut(io);
  return damaged ? 1 : 0;
}
