#include "commands/file_tables.h"

#include "store/taxstore.h"

FileTables readFileTables(TaxStore& file) {
  TaxStore::ReadLock reading(file);
  const long long length = file.lengthBytes();
  FileTables tables;
  tables.records.resize(static_cast<std::size_t>(length / kRecordBytes));
  tables.strayBytes = length % kRecordBytes;
  if (!tables.records.empty())
    file.read(1, 0, {tables.records.front().data(), tables.records.size() * kRecordBytes});
  return tables;
}

std::optional<std::string> strayBytesFinding(const FileTables& tables, const std::string& name) {
  if (tables.strayBytes == 0) return std::nullopt;
  const std::string bytes =
      std::to_string(tables.strayBytes) + (tables.strayBytes == 1 ? " byte" : " bytes");
  if (tables.records.empty()) return name + ": its " + bytes + " are not a whole table";
  return name + ": " + bytes + " after table " + std::to_string(tables.records.size()) +
         (tables.strayBytes == 1 ? " is" : " are") + " not a whole table";
}

std::optional<std::string> tooManyFinding(const FileTables& tables, const std::string& name) {
  if (tables.records.size() <= static_cast<std::size_t>(kMaxTableCount)) return std::nullopt;
  return name + ": " + std::to_string(tables.records.size()) +
         " tables; the package reads only the first " + std::to_string(kMaxTableCount);
}
