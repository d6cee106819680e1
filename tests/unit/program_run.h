/*
 * Supplies key scripts, record images and a fixture for tests that run the program from start to
 * exit. A test writes its tax and configuration files first, passes one complete key script to
 * run, and then reads the files back to compare them byte for byte. The keys are queued before the
 * program starts, so the script has to include those that end it.
 */
#pragma once
// The whole program on the scripted console over real files in a temporary data directory
// (C:\DATA\ on the command line).
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/taxrecord.h"
#include "app_fixture.h"
#include "temp_dir.h"

// Each byte of text as one key.
inline std::vector<KeyCode> typed(const std::string& text) {
  std::vector<KeyCode> keys;
  // Without the cast a byte above 0x7F would become a negative key code where char is signed.
  for (char ch : text) keys.push_back(static_cast<unsigned char>(ch));
  return keys;
}
inline std::vector<KeyCode> join(std::initializer_list<std::vector<KeyCode>> parts) {
  std::vector<KeyCode> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

// "" when the two files are equal, else where they differ, readably.
inline std::string differences(const std::string& actual, const std::string& expected) {
  std::size_t count = 0, first = std::string::npos;
  // Only the common length is compared; a difference in size is reported by itself. Records are
  // counted from 1, so offset kRecordBytes lies in record 2.
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
    if (actual[i] == expected[i]) continue;
    if (count++ == 0) first = i;
  }
  std::string out;
  if (actual.size() != expected.size())
    out = std::to_string(actual.size()) + " bytes, not " + std::to_string(expected.size()) + "; ";
  if (count > 0)
    out += std::to_string(count) + " bytes differ, the first at offset " + std::to_string(first) +
           " (record " + std::to_string(first / kRecordBytes + 1) + ")";
  return out;
}

inline std::string taxRecordBytes(const TaxTableRecord& record) {
  RecordBytes bytes = encodeRecord(record);
  return std::string(bytes.begin(), bytes.end());
}
inline TaxTableRecord sampleTable(const char* description, double base) {
  TaxTableRecord record;
  record.Description.fill(' ');
  // The copy is not bounded, so the description must fit the field; the rest of the field stays
  // blank.
  std::memcpy(record.Description.data(), description, std::strlen(description));
  for (int k = 0; k < kAmountCount; ++k) record.amount(k) = base + k;
  return record;
}
// Four tables with distinct amounts.
inline std::string fourTables() {
  return taxRecordBytes(sampleTable("STATE", 100)) + taxRecordBytes(sampleTable("CITY", 200)) +
         taxRecordBytes(sampleTable("01 SINGLE", 300)) +
         taxRecordBytes(sampleTable("02 MARRIED", 400));
}
// A configuration record with the given style and every colour word, the rest 0x5A.
inline std::string configBytes(int style, int colour) {
  std::string bytes(kConfigBytes, '\x5A');
  bytes[169] = static_cast<char>(style & 0xFF);
  bytes[170] = static_cast<char>((style >> 8) & 0xFF);
  // The words are stored low byte first. The six colours start at 173, 175 and so on up to 183,
  // and bytes 171 and 172 between style and colours keep the filler.
  for (int i = 0; i < 6; ++i) {
    bytes[173 + 2 * i] = static_cast<char>(colour & 0xFF);
    bytes[174 + 2 * i] = static_cast<char>((colour >> 8) & 0xFF);
  }
  return bytes;
}

class ProgramRun : public AppTest {
 protected:
  ProgramRun() {
    std::filesystem::create_directories(root.path() / "data");
    app.DriveRoot = root.path().string();
  }

  std::string taxPath() const { return root / "data/QUORBEL.TAX"; }
  std::string configPath() const { return root / "data/QUORBEL.CFG"; }
  std::string taxBytes() const { return readFile(taxPath()); }

  int run(const std::vector<KeyCode>& keys) {
    console.addKeys(keys);
    return RunProgram(app, "C:\\DATA\\", message);
  }

  TempDir root;
  std::string message;
};
