/*
 * Builds the quoted table names for messages, from a description or from the leading description
 * bytes of a raw record.
 */
#include "commands/table_name.h"

#include <algorithm>

#include "store/csv_fields.h"

std::string tableName(int table, const Description& description) {
  std::string text = descriptionText(description);
  // For an all-blank text npos + 1 wraps to 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return "table " + std::to_string(table) + " \"" + text + "\"";
}

std::string tableNames(const std::vector<int>& tables, const std::vector<RecordBytes>& records) {
  std::string names;
  for (int n : tables) {
    if (!names.empty()) names += ", ";
    // With 5 records, table 5 is the last and 6 is gone.
    if (n > static_cast<int>(records.size())) {
      names += "table " + std::to_string(n) + " (no longer in the file)";
      continue;
    }
    Description description{};
    std::copy_n(records[n - 1].begin(), kDescriptionBytes, description.begin());
    names += tableName(n, description);
  }
  return names;
}
