// Writes a small QUORBEL.TAX and QUORBEL.CFG into a directory: six plausible withholding tables
// and the screen settings of a blue colour scheme with double-line windows.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/config.h"
#include "store/csv_fields.h"
#include "store/taxrecord.h"

namespace {

struct SampleTable {
  const char* description;
  double header[4];
  double brackets[10][3];  // lower bound, base tax, percent
};

// clang-format off
const SampleTable kTables[] = {
    {"STATE FLAT RATE", {2500, 0, 0, 0},
     {{kFirstLowerBound, 0, 3.07}}},
    {"CITY RESIDENT", {1000, 0, 0, 0},
     {{kFirstLowerBound, 0, 1.5}, {50000, 750, 2.0}}},
    {"01 SINGLE", {4300, 0, 0, 0},
     {{kFirstLowerBound, 0, 0}, {2650, 0, 10}, {12250, 960, 15}, {41050, 5280, 25},
      {84200, 16067.5, 28}, {173900, 41183.5, 33}, {375700, 107777.5, 35}}},
    {"02 MARRIED", {8600, 0, 0, 0},
     {{kFirstLowerBound, 0, 0}, {8300, 0, 10}, {27500, 1920, 15}, {86200, 10725, 25},
      {161200, 29475, 28}, {239650, 51441, 33}, {421250, 111369, 35}}},
    {"03 ALL EMPLOYEE", {0, 0, 0, 0},
     {{kFirstLowerBound, 0, 5}, {20000, 1000, 6}, {60000, 3400, 7}}},
    {"04 SINGLE HOH", {6400, 0, 0, 0},
     {{kFirstLowerBound, 0, 0}, {5400, 0, 10}, {19350, 1395, 15}, {60200, 7522.5, 25},
      {126700, 24147.5, 28}, {205250, 46141.5, 33}, {399200, 110145, 35}}},
};
// clang-format on

// The description as the form takes a typed one: blanks to the end.
TaxTableRecord makeRecord(const SampleTable& table) {
  TaxTableRecord record;
  record.Description = *descriptionFromText(table.description).description;
  for (int k = 0; k < 4; ++k) record.amount(k) = table.header[k];
  for (int b = 0; b < 10; ++b) {
    record.Brackets[b] = {table.brackets[b][0], table.brackets[b][1], table.brackets[b][2]};
  }
  return record;
}

std::vector<std::uint8_t> makeConfiguration() {
  // Double-line windows in a blue scheme.
  const ConfigBytes bytes = encodeConfig({2, {0x1F, 0x1E, 0x70, 0x30, 0x4F, 0x07}});
  return {bytes.begin(), bytes.end()};
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_data DIRECTORY\n");
    return 2;
  }
  std::string dir = std::string(argv[1]) + "/";
  std::vector<std::uint8_t> tax;
  for (const SampleTable& table : kTables) {
    RecordBytes bytes = encodeRecord(makeRecord(table));
    tax.insert(tax.end(), bytes.begin(), bytes.end());
  }
  if (!writeFile(dir + "QUORBEL.TAX", tax) ||
      !writeFile(dir + "QUORBEL.CFG", makeConfiguration())) {
    std::perror("make_sample_data");
    return 1;
  }
  return 0;
}
