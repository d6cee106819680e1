#pragma once
// Every record of QUORBEL.TAX as the commands that read it see it: all of them, also past the
// 32767 that the package reads, and what lies after the last whole one.
#include <optional>
#include <string>
#include <vector>

#include "store/taxrecord.h"

class TaxStore;

struct FileTables {
  std::vector<RecordBytes> records;
  long long strayBytes = 0;  // after the last whole record
};

// With one read under one shared lock.
FileTables readFileTables(TaxStore& file);

// "<file>: 139 bytes after table 3 are not a whole table", and
// "<file>: 32768 tables; the package reads only the first 32767"; nothing when all is well.
std::optional<std::string> strayBytesFinding(const FileTables& tables, const std::string& name);
std::optional<std::string> tooManyFinding(const FileTables& tables, const std::string& name);
