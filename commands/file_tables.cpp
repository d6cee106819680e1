/*
 * Loads the whole records of the tax file in a single read and words the findings about its
 * length. The shape worked out from the length while reading is all that the two finding functions
 * need later, without the file or its lock.
 */
#include "commands/file_tables.h"

#include "store/taxstore.h"

static_assert(sizeof(RecordBytes) == kRecordBytes, "records lie back to back in a vector");

FileRecords readFileRecords(TaxStore& file) {
  TaxStore::ReadLock reading(file);
  // Measured under the lock, so that the length still holds when the records are read.
  const long long length = file.lengthBytes();
  FileRecords read{{length / kRecordBytes, length % kRecordBytes}, {}};
  read.records.resize(static_cast<std::size_t>(read.shape.records));
  // A file shorter than one record leaves the vector empty, and front() needs an element.
  if (!read.records.empty())
    file.read(1, 0, {read.records.front().data(), read.records.size() * kRecordBytes});
  return read;
}

std::optional<std::string> strayBytesFinding(const FileShape& shape, const std::string& name) {
  if (shape.strayBytes == 0) return std::nullopt;
  const std::string bytes =
      std::to_string(shape.strayBytes) + (shape.strayBytes == 1 ? " byte" : " bytes");
  if (shape.records == 0) return name + ": its " + bytes + " are not a whole table";
  return name + ": " + bytes + " after table " + std::to_string(shape.records) +
         (shape.strayBytes == 1 ? " is" : " are") + " not a whole table";
}

// Exactly kMaxTableCount records are still fine; the finding starts at one more.
std::optional<std::string> tooManyFinding(const FileShape& shape, const std::string& name) {
  if (shape.records <= kMaxTableCount) return std::nullopt;
  return name + ": " + std::to_string(shape.records) +
         " tables; the package reads only the first " + std::to_string(kMaxTableCount);
}
