#pragma once
// Every record of QUORBEL.TAX as the commands that read it see it: all of them, also past the
// 32767 that the package reads, and what lies after the last whole one.
#include <functional>
#include <optional>
#include <string>

#include "store/taxrecord.h"

class TaxStore;

struct FileShape {
  long long records = 0;     // whole ones
  long long strayBytes = 0;  // after the last whole record
};

// Each record in turn, all of them under one shared lock, read a few thousand at a time.
FileShape forEachRecord(TaxStore& file, const std::function<void(int, const RecordBytes&)>& take);

// "<file>: 139 bytes after table 3 are not a whole table", and
// "<file>: 32768 tables; the package reads only the first 32767"; nothing when all is well.
std::optional<std::string> strayBytesFinding(const FileShape& shape, const std::string& name);
std::optional<std::string> tooManyFinding(const FileShape& shape, const std::string& name);
