/*
 * Prepares the data and terminal of the programs under test and follows paytable's screen while it
 * is driven. freshData and dataWithTables build a directory from the sample, programSetup fixes
 * the environment and the window size, and Session sends keys and waits for the frame that
 * answers. That frame goes through the emulated screen before it is compared with the last one, so
 * a Step holds both the timing and what changed.
 */
#include "bench/bench_session.h"

#include <sys/statfs.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/paytable.h"
#include "bench/report.h"

namespace fs = std::filesystem;

double toMilliseconds(BenchClock::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}

// Sorts its own copy, so the caller's order survives; there must be at least one value. An even
// count averages the middle two: 1, 2, 4, 9 gives 3.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  // Adding 0.5 before the cut rounds to the nearest rank: 11 values at 0.9 give 9.5, hence index
  // 9, the second largest. The fraction must lie between 0 and 1.
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5)];
}

ProgramSetup programSetup(const Setup& setup, std::vector<std::string> argv,
                          const std::string& directory) {
  ProgramSetup program;
  program.argv = std::move(argv);
  program.environment = {std::string("TERM=") + kTerm, "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                         "HOME=" + setup.work};
  program.directory = directory;
  program.rows = kRows;
  program.columns = kColumns;
  return program;
}

ProgramSetup paytableSetup(const Setup& setup, const std::string& data) {
  return programSetup(setup, {setup.paytable}, data);
}

std::string freshData(const Setup& setup, const std::string& name) {
  const fs::path directory = fs::path(setup.work) / name;
  fs::remove_all(directory);
  fs::create_directories(directory);
  for (const char* file : {"QUORBEL.TAX", "QUORBEL.CFG"}) {
    fs::copy_file(fs::path(setup.sample) / file, directory / file);
    // copy_file carries the permissions over, so a read-only sample would otherwise give a file
    // its owner cannot write.
    fs::permissions(directory / file, fs::perms::owner_write, fs::perm_options::add);
  }
  return directory.string() + "/";
}

std::string dataWithTables(const Setup& setup, const std::string& name, int tables) {
  const std::string data = freshData(setup, name);
  std::ifstream in(fs::path(data) / "QUORBEL.TAX", std::ios::binary);
  const std::string sample((std::istreambuf_iterator<char>(in)), {});
  const std::size_t sampleTables = sample.size() / kRecordBytes;
  if (sampleTables == 0) throw std::runtime_error("the sample data holds no table");
  std::string file;
  file.reserve(kRecordBytes * static_cast<std::size_t>(tables));
  // With 3 sample tables, n = 4 takes the one at index 1. Bytes after the sample's last whole
  // record are left out.
  for (std::size_t n = 0; n < static_cast<std::size_t>(tables); ++n)
    file.append(sample, n % sampleTables * kRecordBytes, kRecordBytes);
  std::ofstream(fs::path(data) / "QUORBEL.TAX", std::ios::binary | std::ios::trunc) << file;
  return data;
}

namespace {

std::string rowText(const ScreenFrame& frame, int row) {
  std::string text;
  for (int column = 0; column < frame.columns; ++column) {
    // Rows count from 1 here and from 0 in the frame. A cell outside ASCII becomes one "?", which
    // keeps text positions equal to columns.
    const char32_t glyph = frame.at(row - 1, column).glyph;
    text += glyph < 0x80 ? static_cast<char>(glyph) : '?';
  }
  return text;
}

}  // namespace

bool shows(const ScreenFrame& frame, const std::string& text) {
  for (int row = 1; row <= frame.rows; ++row)
    if (rowText(frame, row).find(text) != std::string::npos) return true;
  return false;
}

Session::Step Session::show(BenchClock::time_point sent, const std::string& expected) {
  PtyProgram::Frame output = program_.awaitFrame();
  screen_.feed(output.bytes);
  const TerminalScreen::Activity activity = screen_.takeActivity();
  ScreenFrame next = screen_.frame();
  Step step{output.bytes.size(), {}, activity.touchedCells, sent, output.lastByte};
  // Before the first frame frame_ has no rows and there is nothing to compare with. The comparison
  // must come before next is moved into frame_.
  step.change = frame_.rows == 0 ? FrameChange{} : frameChange(frame_, next, activity.bells);
  frame_ = std::move(next);
  if (!expected.empty() && !shows(frame_, expected))
    throw std::runtime_error("expected \"" + expected + "\" on the screen");
  return step;
}

void Session::leave() {
  press(keys::kEsc, "Exit Tables? Y/N");
  // Sent without awaiting a frame, since the program's answer is to end.
  program_.send("y");
  expectExit(program_);
}

void expectExit(PtyProgram& program) {
  const int status = program.exitStatus();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the program did not end with status 0");
}

std::vector<std::string> verdictRow(const std::string& what, double value, double target) {
  return {what, ratio(value), "<= " + ratio(target), value <= target ? "met" : "NOT MET"};
}

std::string fileSystemOf(const std::string& path) {
  struct statfs info {};
  if (statfs(path.c_str(), &info) != 0) return "unknown";
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:
      return "ext4";
    case 0x01021994:
      return "tmpfs";
    case 0x794C7630:
      return "overlayfs";
    case 0x9123683E:
      return "btrfs";
    case 0x58465342:
      return "xfs";
    default:
      char text[32];
      std::snprintf(text, sizeof text, "type 0x%lx", static_cast<unsigned long>(info.f_type));
      return text;
  }
}
