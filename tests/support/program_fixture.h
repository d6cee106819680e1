#pragma once
// The whole program on the scripted console over real files in a temporary data directory
// (C:\DATA\ on the command line unless a test spells it otherwise).
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/program.h"
#include "store/taxrecord.h"
#include "tests/support/app_fixture.h"
#include "tests/support/builders.h"
#include "tests/support/temp_dir.h"

// Each byte of text as one key.
inline std::vector<KeyCode> typed(const std::string& text) {
  std::vector<KeyCode> keys;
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

class ProgramFixture : public AppTest {
 protected:
  ProgramFixture() {
    std::filesystem::create_directories(root.path() / "data");
    app.DriveRoot = root.path().string();
  }

  std::string taxPath() const { return root / "data/QUORBEL.TAX"; }
  std::string configPath() const { return root / "data/QUORBEL.CFG"; }
  std::string taxBytes() const { return readFile(taxPath()); }

  // The keys, then the whole program with the command line; its status.
  int run(const std::vector<KeyCode>& keys) {
    console.addKeys(keys);
    return RunProgram(app, commandLine, message);
  }

  TempDir root;
  std::string commandLine = "C:\\DATA\\";
  std::string message;
};
