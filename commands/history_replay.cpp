/*
 * Folds the history's lines into one trace per table, then compares the traces with the file's
 * present records. The visitor feeds take(), which marks whether the current write lies after the
 * asked time and books the cells that follow under it, so the lines must come in the history's
 * order. unlike() and tablesAsOf() read the finished traces and leave them as they are.
 */
#include "commands/history_replay.h"

namespace {

bool sameCell(const RecordBytes& a, const RecordBytes& b, int column) {
  return cellOf(a, column) == cellOf(b, column);
}

}  // namespace

HistoryVisitor HistoryReplay::visitor() {
  // Both callbacks hold this object's address, so it must stay in place until the read is over.
  return {[this](const HistoryLine& line, int) { take(line); },
          [this](int number, const std::string& reason) {
            if (damageCount_++ == 0) firstDamage_ = std::to_string(number) + ": " + reason;
          }};
}

void HistoryReplay::take(const HistoryLine& line) {
  switch (line.kind) {
    case HistoryLine::kWrite: {
      const bool first = !firstWrite_;
      if (first) firstWrite_ = line.when;
      // after_ stays set once a write is later: with asOf 100 and writes at 90, 110 and 95, the
      // last counts as after too.
      if (asOf_ && !after_ && line.when > *asOf_) {
        after_ = true;
        firstIsLater_ = first;
      }
      break;
    }
    case HistoryLine::kCell: {
      Trace& t = traces_[line.table];
      const int cell = line.column - 1;
      // Tested before t.last is overwritten below: if the last write left 4400 and this one found
      // 4300, something else wrote the cell in between.
      const bool elsewhere = t.known[cell] && !(cellOf(t.last, line.column) == line.before);
      t.writtenElsewhereAfter = t.writtenElsewhereAfter || (after_ && elsewhere);
      // Just the first later change counts: 4300 -> 4400 -> 4500 keeps 4300, the value at the
      // asked time.
      if (after_ && !t.changedAfter[cell]) {
        setCell(t.firstOld, line.column, line.before);
        t.changedAfter.set(cell);
      }
      setCell(t.last, line.column, line.after);
      t.known.set(cell);
      break;
    }
    case HistoryLine::kAdded: {
      Trace& t = traces_[line.table];
      t.addedAfter = t.addedAfter || after_;
      t.last = line.added;
      t.known.set();
      break;
    }
    default:
      break;
  }
}

bool HistoryReplay::differs(const Trace& t, const RecordBytes& now) {
  // Cells no write named are skipped, as the history says nothing of them.
  for (int c = 0; c < kCells; ++c)
    if (t.known[c] && !sameCell(t.last, now, c + 1)) return true;
  return false;
}

std::vector<int> HistoryReplay::unlike(const std::vector<RecordBytes>& now) const {
  std::vector<int> tables;
  for (const auto& [table, t] : traces_)
    if (table > static_cast<int>(now.size()) || differs(t, now[table - 1])) tables.push_back(table);
  return tables;
}

HistoryReplay::AsOf HistoryReplay::tablesAsOf(const std::vector<RecordBytes>& now) const {
  AsOf result;
  result.tables = now;
  for (const auto& [table, t] : traces_) {
    if (t.addedAfter) {
      // A table added since that the file no longer holds goes into neither list.
      if (table <= static_cast<int>(now.size())) result.added.push_back(table);
      continue;
    }
    if (table > static_cast<int>(now.size())) {
      result.unknown.push_back(table);
      continue;
    }
    // Another program's write since the time may have changed any cell.
    if (t.writtenElsewhereAfter || differs(t, now[table - 1])) {
      result.unknown.push_back(table);
      continue;
    }
    // A cell a later write changed held what that write found; any other what it holds now.
    for (int c = 0; c < kCells; ++c)
      if (t.changedAfter[c]) setCell(result.tables[table - 1], c + 1, cellOf(t.firstOld, c + 1));
  }
  // Every table after the first one added since was added since too, by whomever.
  if (!result.added.empty()) {
    // The map runs in table order, so the front is the lowest. With 7 tables and 5 the first
    // added, added becomes 5, 6, 7, tables keeps 1 to 4, and unknown loses all from 5 on.
    const int first = result.added.front();
    result.added.clear();
    for (int n = first; n <= static_cast<int>(now.size()); ++n) result.added.push_back(n);
    result.tables.resize(static_cast<std::size_t>(first - 1));
    std::erase_if(result.unknown, [first](int n) { return n >= first; });
  }
  return result;
}
