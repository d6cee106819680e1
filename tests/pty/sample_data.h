#pragma once
// What the pty tests share: a copy of the sample data for one test, and paytable started on it.
#include <filesystem>
#include <string>

#include "tests/support/pty_program.h"
#include "tests/support/temp_dir.h"

// A copy of the sample data for one test, removed after it.
class SampleData {
 public:
  SampleData() {
    for (const char* file : {"QUORBEL.TAX", "QUORBEL.CFG"})
      std::filesystem::copy_file(std::filesystem::path(SAMPLE_DATA) / file, data_ / file);
    tax_ = readFile(data_ / "QUORBEL.TAX");
  }

  TempDir dir_;
  std::filesystem::path data_ = dir_.path();
  std::string tax_;
};

// paytable as `make run` starts it, in the data directory.
inline ProgramSetup paytableIn(const std::filesystem::path& data) {
  ProgramSetup setup;
  setup.argv = {PAYTABLE_BINARY};
  setup.environment = inheritedEnvironment("xterm-256color");
  setup.directory = data.string();
  return setup;
}
