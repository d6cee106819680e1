#include "commands/file_tables.h"

#include <algorithm>
#include <vector>

#include "store/taxstore.h"

namespace {

constexpr long long kChunkRecords = 4096;  // about 1 MiB

}  // namespace

FileShape forEachRecord(TaxStore& file, const std::function<void(int, const RecordBytes&)>& take) {
  TaxStore::ReadLock reading(file);
  const long long length = file.lengthBytes();
  const FileShape shape{length / kRecordBytes, length % kRecordBytes};
  std::vector<RecordBytes> chunk(static_cast<std::size_t>(std::min(shape.records, kChunkRecords)));
  for (long long first = 0; first < shape.records; first += kChunkRecords) {
    const auto count = static_cast<std::size_t>(std::min(kChunkRecords, shape.records - first));
    file.read(static_cast<int>(first + 1), 0, {chunk.front().data(), count * kRecordBytes});
    for (std::size_t i = 0; i < count; ++i)
      take(static_cast<int>(first) + 1 + static_cast<int>(i), chunk[i]);
  }
  return shape;
}

std::optional<std::string> strayBytesFinding(const FileShape& shape, const std::string& name) {
  if (shape.strayBytes == 0) return std::nullopt;
  const std::string bytes =
      std::to_string(shape.strayBytes) + (shape.strayBytes == 1 ? " byte" : " bytes");
  if (shape.records == 0) return name + ": its " + bytes + " are not a whole table";
  return name + ": " + bytes + " after table " + std::to_string(shape.records) +
         (shape.strayBytes == 1 ? " is" : " are") + " not a whole table";
}

std::optional<std::string> tooManyFinding(const FileShape& shape, const std::string& name) {
  if (shape.records <= kMaxTableCount) return std::nullopt;
  return name + ": " + std::to_string(shape.records) +
         " tables; the package reads only the first " + std::to_string(kMaxTableCount);
}
