#pragma once
// What the history's writes say of each table, read once from its start in memory that grows
// with the tables it names, never with its length: for every cell a write changed, what the last
// write left in it and, for a time, what it held then.
#include <bitset>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/history_reader.h"

class HistoryReplay {
 public:
  // The writes after `asOf` (in the history's order: the first write later than it and every
  // one after) are the ones an as-of undoes.
  explicit HistoryReplay(std::optional<std::time_t> asOf = std::nullopt) : asOf_(asOf) {}
  HistoryVisitor visitor();

  // The first damage, "<line>: <reason>", and how many there were.
  const std::string& firstDamage() const { return firstDamage_; }
  int damageCount() const { return damageCount_; }
  std::optional<std::time_t> firstWrite() const { return firstWrite_; }
  // Some write lies after asOf; the first one already does.
  bool writtenSince() const { return after_; }
  bool firstIsLater() const { return firstIsLater_; }

  // The tables (1-based) whose cells `now` no longer holds as the writes left them, and those
  // the writes named that the file no longer holds.
  std::vector<int> unlike(const std::vector<RecordBytes>& now) const;

  struct AsOf {
    std::vector<RecordBytes> tables;  // as they were, for tables 1 to the last that existed then
    std::vector<int> added;           // added since
    std::vector<int> unknown;         // written by another program where it matters
  };
  AsOf tablesAsOf(const std::vector<RecordBytes>& now) const;

 private:
  static constexpr int kCells = 1 + kAmountCount;
  // A table as the writes that named it left it. Another program's write shows where a write
  // found a cell other than the write before left it, or the file holds one other than the last.
  struct Trace {
    RecordBytes last{};  // what the writes left in each known cell
    std::bitset<kCells> known;
    RecordBytes firstOld{};  // each cell before the first later write that changed it
    std::bitset<kCells> changedAfter;
    bool addedAfter = false;
    bool writtenElsewhereAfter = false;  // found so by a later write
  };

  void take(const HistoryLine& line);
  static bool differs(const Trace& t, const RecordBytes& now);

  std::optional<std::time_t> asOf_;
  std::map<int, Trace> traces_;
  std::optional<std::time_t> firstWrite_;
  bool after_ = false, firstIsLater_ = false;
  std::string firstDamage_;
  int damageCount_ = 0;
};
