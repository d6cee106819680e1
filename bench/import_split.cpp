// An import's time split as it runs: the CSV read and parsed, the plan under the lock, the
// journal and the history written and flushed, the records written and flushed; and the bytes
// of its journal and its history. Each run starts without a history.
// The same calls as --import, timed from inside.
//   import_split CSV TAX-FILE RESET-FILE RUNS
// Before each run TAX-FILE gets RESET-FILE's bytes. Prints the medians in milliseconds:
//   parse plan journal write journal-bytes history-bytes
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/csv.h"
#include "commands/import_plan.h"
#include "store/taxstore.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

CsvTables parse(const std::string& csv) {
  const int fd = ::open(csv.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + csv);
  CsvTables read = readTablesCsv([fd](std::span<char> into) {
    const ssize_t n = ::read(fd, into.data(), into.size());
    return static_cast<std::size_t>(std::max<ssize_t>(n, 0));
  });
  ::close(fd);
  return read;
}

struct Split {
  double parse = 0, plan = 0, journal = 0, write = 0;
  std::size_t journalBytes = 0, historyBytes = 0;
};

// The plan's return and the first write of a record mark the phases; the descriptors are told
// apart by the paths they were opened with.
Split importOnce(const std::string& csvFile, const std::string& tax) {
  Split split;
  const Clock::time_point start = Clock::now();
  CsvTables csv = parse(csvFile);
  const Clock::time_point parsed = Clock::now();
  Clock::time_point planned, journalled;
  std::vector<int> journals;  // every descriptor of QUORBEL.JNL
  int history = -1;
  int records = -1;  // the tax file's writable one
  bool writing = false;
  const auto opened = [&](const char* path, int flags, int fd) {
    if (std::string(path).ends_with("QUORBEL.JNL")) journals.push_back(fd);
    if (std::string(path).ends_with("QUORBEL.HST")) history = fd;
    if (path == tax && (flags & O_ACCMODE) != O_RDONLY) records = fd;
    return fd;
  };
  FileCalls calls = systemFileCalls();
  const auto open = calls.open;
  calls.open = [&, open](const char* path, int flags) {
    return opened(path, flags, open(path, flags));
  };
  const auto create = calls.create;
  calls.create = [&, create](const char* path, int flags, mode_t mode) {
    return opened(path, flags, create(path, flags, mode));
  };
  const auto pwrite = calls.pwrite;
  calls.pwrite = [&, pwrite](int fd, const void* data, std::size_t count, off_t at) {
    if (std::find(journals.begin(), journals.end(), fd) != journals.end())
      split.journalBytes += count;
    if (fd == history) split.historyBytes += count;
    if (fd == records && !writing) journalled = Clock::now();
    writing = writing || fd == records;
    return pwrite(fd, data, count, at);
  };
  TaxStore file;
  file.useCalls(calls);
  file.open(tax, tax, true);
  ImportPlan plan;  // the writes' old bytes lie in it
  const WriteOutcome outcome = file.write([&] {
    std::vector<RecordBytes> records(static_cast<std::size_t>(file.tableCount()));
    if (!records.empty()) file.read(1, 0, {records.front().data(), records.size() * kRecordBytes});
    plan = planImport(csv, std::move(records));
    std::vector<RecordWrite> writes = importWrites(plan, csv);
    planned = Clock::now();
    return writes;
  });
  const Clock::time_point done = Clock::now();
  if (!outcome.written || !writing) throw std::runtime_error("the import wrote nothing");
  split.parse = msBetween(start, parsed);
  split.plan = msBetween(parsed, planned);
  split.journal = msBetween(planned, journalled);
  split.write = msBetween(journalled, done);
  return split;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: import_split CSV TAX-FILE RESET-FILE RUNS\n");
    return 2;
  }
  try {
    std::vector<double> parse, plan, journal, write;
    std::size_t journalBytes = 0, historyBytes = 0;
    for (int run = 0; run < std::atoi(argv[4]); ++run) {
      fs::copy_file(argv[3], argv[2], fs::copy_options::overwrite_existing);
      fs::remove(fs::path(argv[2]).parent_path() / "QUORBEL.HST");
      const Split split = importOnce(argv[1], argv[2]);
      parse.push_back(split.parse);
      plan.push_back(split.plan);
      journal.push_back(split.journal);
      write.push_back(split.write);
      journalBytes = split.journalBytes;
      historyBytes = split.historyBytes;
    }
    std::printf("%.3f %.3f %.3f %.3f %zu %zu\n", median(parse), median(plan), median(journal),
                median(write), journalBytes, historyBytes);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "import_split: %s\n", error.what());
    return 1;
  }
  return 0;
}
