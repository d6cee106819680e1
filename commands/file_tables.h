#pragma once
// Every record of QUORBEL.TAX as the commands that read it see it: all of them, also past the
// 32767 that the package reads, and what lies after the last whole one.
#include <optional>
#include <string>
#include <vector>

#include "store/taxrecord.h"

class TaxStore;

struct FileShape {
  long long records = 0;     // whole ones
  long long strayBytes = 0;  // after the last whole record
};

struct FileRecords {
  FileShape shape;
  std::vector<RecordBytes> records;  // every whole one, record n at n - 1
};

// Every whole record, read under one shared lock and held as bytes only: what is made of them
// afterwards never holds the lock, however slowly it is written.
FileRecords readFileRecords(TaxStore& file);

// "<file>: 139 bytes after table 3 are not a whole table", and
// "<file>: 32768 tables; the package reads only the first 32767"; nothing when all is well.
std::optional<std::string> strayBytesFinding(const FileShape& shape, const std::string& name);
std::optional<std::string> tooManyFinding(const FileShape& shape, const std::string& name);
