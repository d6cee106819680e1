#pragma once
// A history read a line at a time through a buffer of fixed size, whatever its length, and each
// block checked against its end line (its line count and checksum).
#include <functional>
#include <string>

#include "store/history.h"

struct HistoryVisitor {
  // Each line that parses, in the file's order, with its number: a block's write line, its
  // tables and, when the block is whole, its end line.
  std::function<void(const HistoryLine& line, int number)> line;
  // A line that does not parse, or a block that does not match its end line or has none.
  std::function<void(int number, const std::string& reason)> damage;
};

// The history open as fd, from its start; a failure to read it is thrown as SystemError.
void readHistory(int fd, const std::string& name, const HistoryVisitor& visit);
