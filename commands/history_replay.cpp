#include "commands/history_replay.h"

namespace {

bool sameCell(const RecordBytes& a, const RecordBytes& b, int column) {
  return cellOf(a, column) == cellOf(b, column);
}

}  // namespace

HistoryVisitor HistoryReplay::visitor() {
  return {[this](const HistoryLine& line, int) { take(line); },
          [this](int number, const std::string& reason) {
            if (damageCount_++ == 0) firstDamage_ = std::to_string(number) + ": " + reason;
          }};
}

HistoryReplay::Trace& HistoryReplay::touch(int table) {
  Trace& t = traces_[table];
  if (after_ && !t.touchedAfter) {
    t.lastBefore = t.last;
    t.knownBefore = t.known;
    t.touchedAfter = true;
  }
  return t;
}

void HistoryReplay::take(const HistoryLine& line) {
  switch (line.kind) {
    case HistoryLine::kWrite: {
      const bool first = !firstWrite_;
      if (first) firstWrite_ = line.when;
      if (asOf_ && !after_ && line.when > *asOf_) {
        after_ = true;
        firstIsLater_ = first;
      }
      break;
    }
    case HistoryLine::kCell: {
      Trace& t = touch(line.table);
      const int cell = line.column - 1;
      if (after_ && !t.changedAfter[cell]) {
        setCell(t.firstOld, line.column, line.before);
        t.changedAfter.set(cell);
      }
      setCell(t.last, line.column, line.after);
      t.known.set(cell);
      break;
    }
    case HistoryLine::kAdded: {
      Trace& t = touch(line.table);
      t.addedAfter = t.addedAfter || after_;
      t.last = line.added;
      t.known.set();
      break;
    }
    default:
      break;
  }
}

std::vector<int> HistoryReplay::unlike(const std::vector<RecordBytes>& now) const {
  std::vector<int> tables;
  for (const auto& [table, t] : traces_) {
    bool differs = table > static_cast<int>(now.size());
    for (int c = 0; c < kCells && !differs; ++c)
      differs = t.known[c] && !sameCell(t.last, now[table - 1], c + 1);
    if (differs) tables.push_back(table);
  }
  return tables;
}

// A cell a later write changed held what that write found; any other holds what it holds now.
// Either is known only where it is what the writes up to the time left in it.
bool HistoryReplay::asItWas(const Trace& t, const RecordBytes& now, RecordBytes& then) const {
  then = now;
  bool known = true;
  for (int c = 0; c < kCells; ++c) {
    const int column = c + 1;
    if (t.changedAfter[c]) {
      setCell(then, column, cellOf(t.firstOld, column));
      known = known && !(t.knownBefore[c] && !sameCell(t.lastBefore, t.firstOld, column));
    } else {
      known = known && !(t.known[c] && !sameCell(t.last, now, column));
    }
  }
  return known;
}

HistoryReplay::AsOf HistoryReplay::tablesAsOf(const std::vector<RecordBytes>& now) const {
  AsOf result;
  result.tables = now;
  for (const auto& [table, t] : traces_) {
    if (t.addedAfter) {
      if (table <= static_cast<int>(now.size())) result.added.push_back(table);
      continue;
    }
    if (table > static_cast<int>(now.size())) {
      result.unknown.push_back(table);
      continue;
    }
    if (!asItWas(t, now[table - 1], result.tables[table - 1])) result.unknown.push_back(table);
  }
  // Every table after the first one added since was added since too, by whomever.
  if (!result.added.empty()) {
    const int first = result.added.front();
    result.added.clear();
    for (int n = first; n <= static_cast<int>(now.size()); ++n) result.added.push_back(n);
    result.tables.resize(static_cast<std::size_t>(first - 1));
    std::erase_if(result.unknown, [first](int n) { return n >= first; });
  }
  return result;
}
