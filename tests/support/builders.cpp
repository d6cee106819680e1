/*
 * Builds tax and configuration records for tests and turns them into file bytes through the
 * encoders. The builders rest on one another: sampleTable fills in a taxRecord, and recordFile
 * encodes a record, then hands the bytes to its other overload.
 */
#include "tests/support/builders.h"

#include <algorithm>

Description descriptionOf(std::string_view text, std::uint8_t pad) {
  Description bytes;
  bytes.fill(pad);
  // A longer text is cut to the field; a shorter one leaves the padding after it, so "CITY" is
  // followed by 11 pad bytes.
  std::copy_n(text.begin(), std::min(text.size(), bytes.size()), bytes.begin());
  return bytes;
}

TaxTableRecord taxRecord(const Description& description,
                         const std::function<double(int)>& amountAt) {
  TaxTableRecord record;
  record.Description = description;
  // An empty function tests false, and the amounts stay as a new record has them.
  if (amountAt)
    for (int k = 0; k < kAmountCount; ++k) record.amount(k) = amountAt(k);
  return record;
}

TaxTableRecord taxRecord(std::string_view description, const std::function<double(int)>& amountAt) {
  return taxRecord(descriptionOf(description), amountAt);
}

TaxTableRecord sampleTable(std::string_view description, double base) {
  return taxRecord(description, [base](int k) { return base + k; });
}

std::string fourTables() {
  // With 34 amounts a table, the ranges stay apart: 100 to 133, then 200 to 233.
  return recordFile(sampleTable("STATE", 100)) + recordFile(sampleTable("CITY", 200)) +
         recordFile(sampleTable("01 SINGLE", 300)) + recordFile(sampleTable("02 MARRIED", 400));
}

std::string recordFile(const TaxTableRecord& record) { return recordFile(encodeRecord(record)); }

std::string recordFile(const RecordBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string configFile(const ConfigValues& values, char fill, int length) {
  const ConfigBytes bytes = encodeConfig(values, static_cast<std::uint8_t>(fill));
  std::string text(bytes.begin(), bytes.end());
  text.resize(length, fill);
  return text;
}

std::string configWith(int style, int colour) {
  ConfigValues values{style, {}};
  values.colours.fill(colour);
  return configFile(values, '\x5A');
}
