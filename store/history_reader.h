#pragma once
// A history read a line at a time through a buffer of fixed size, whatever its length, and each
// block checked against its end line (its line count and checksum).
#include <functional>
#include <string>

#include "store/history.h"

class TaxStore;

struct HistoryVisitor {
  // Each line that parses, in the file's order, with its number: a block's write line, its
  // tables and, when the block is whole, its end line.
  std::function<void(const HistoryLine& line, int number)> line;
  // A line that does not parse, or a block that does not match its end line or has none.
  std::function<void(int number, const std::string& reason)> damage;
};

// The first `length` bytes of the history open as fd; a failure to read it is thrown as
// SystemError.
void readHistory(int fd, long long length, const std::string& name, const HistoryVisitor& visit);

// The history beside an open tax file as a read under the file's shared lock found it: its
// length then, so that what a write adds after the lock is not read. No history is an empty one.
class HistorySnapshot {
 public:
  // Under a TaxStore::ReadLock (or a write's lock).
  explicit HistorySnapshot(TaxStore& file);
  ~HistorySnapshot();
  HistorySnapshot(const HistorySnapshot&) = delete;
  HistorySnapshot& operator=(const HistorySnapshot&) = delete;

  bool exists() const { return fd_ >= 0; }
  // Why what it says cannot be taken as the writes of the file: its owner may not write the file
  // (another user's history planted beside it); "" when it can.
  const std::string& distrust() const { return distrust_; }
  long long length() const { return length_; }
  const std::string& name() const { return name_; }
  // From its start; may run after the lock is released.
  void read(const HistoryVisitor& visit) const;
  // Its bytes, `take` called with each piece in turn, from its start.
  void copy(const std::function<void(std::string_view piece)>& take) const;

 private:
  int fd_ = -1;
  long long length_ = 0;
  std::string name_, distrust_;
};
