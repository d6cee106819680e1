#include "tests/support/builders.h"

std::string configFile(const ConfigValues& values, char fill, int length) {
  const ConfigBytes bytes = encodeConfig(values, static_cast<std::uint8_t>(fill));
  std::string text(bytes.begin(), bytes.end());
  text.resize(length, fill);
  return text;
}

std::string recordFile(const TaxTableRecord& record) {
  const RecordBytes bytes = encodeRecord(record);
  return std::string(bytes.begin(), bytes.end());
}
