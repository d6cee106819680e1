// A crash at any point of a write leaves the old file or the new one. Each write is run once with
// its file operations recorded; then, for every point in that sequence, the files a crash there
// would leave are built (the last write also torn at each 512-byte boundary of the file, since a
// sector is what survives), and the next program's open must bring back one of the two files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/csv.h"
#include "commands/import.h"
#include "platform/files/record_file.h"
#include "store/taxstore.h"
#include "tests/support/builders.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
constexpr long long kSector = 512;

struct Step {
  enum Kind { kCreate, kWrite, kTruncate, kRemove, kSync } kind;
  std::string file;  // the name in the data directory
  long long at = 0;  // a write's offset, a truncation's length
  std::string bytes;
};

// The system's calls, each change to a file noted as a step.
struct Recorder {
  std::vector<Step> steps;
  std::map<int, std::string> names;

  FileCalls calls() {
    FileCalls calls = systemFileCalls();
    auto name = [](const char* path) { return fs::path(path).filename().string(); };
    calls.open = [this, name](const char* path, int flags) {
      const int fd = ::open(path, flags);
      if (fd >= 0) names[fd] = name(path);
      return fd;
    };
    calls.create = [this, name](const char* path, int flags, mode_t mode) {
      const int fd = ::open(path, flags, mode);
      if (fd >= 0) names[fd] = name(path);
      if (fd >= 0) steps.push_back({Step::kCreate, name(path), 0, {}});
      return fd;
    };
    calls.close = [this](int fd) {
      names.erase(fd);
      return ::close(fd);
    };
    calls.pwrite = [this](int fd, const void* data, std::size_t count, off_t at) {
      const ssize_t n = ::pwrite(fd, data, count, at);
      if (n > 0)
        steps.push_back({Step::kWrite, names[fd], at,
                         std::string(static_cast<const char*>(data), static_cast<std::size_t>(n))});
      return n;
    };
    calls.ftruncate = [this](int fd, off_t length) {
      steps.push_back({Step::kTruncate, names[fd], length, {}});
      return ::ftruncate(fd, length);
    };
    calls.unlink = [this, name](const char* path) {
      steps.push_back({Step::kRemove, name(path), 0, {}});
      return ::unlink(path);
    };
    calls.fdatasync = [this](int fd) {
      steps.push_back({Step::kSync, names[fd], 0, {}});
      return ::fdatasync(fd);
    };
    calls.fsync = [this](int fd) {
      steps.push_back({Step::kSync, names[fd], 0, {}});
      return ::fsync(fd);
    };
    return calls;
  }
};

void apply(const fs::path& dir, const Step& step, std::size_t keep) {
  const std::string path = (dir / step.file).string();
  switch (step.kind) {
    case Step::kCreate:
      writeFile(path, "");
      break;
    case Step::kWrite: {
      std::string bytes = readFile(path);
      const auto at = static_cast<std::size_t>(step.at);
      if (bytes.size() < at + keep) bytes.resize(at + keep, '\0');
      bytes.replace(at, keep, step.bytes.substr(0, keep));
      writeFile(path, bytes);
      break;
    }
    case Step::kTruncate: {
      std::string bytes = readFile(path);
      bytes.resize(static_cast<std::size_t>(step.at), '\0');
      writeFile(path, bytes);
      break;
    }
    case Step::kRemove:
      fs::remove(path);
      break;
    case Step::kSync:
      break;
  }
}

// How far a write torn at the sector boundaries it spans got: every boundary inside it.
std::vector<std::size_t> tornLengths(const Step& step) {
  std::vector<std::size_t> lengths;
  const long long end = step.at + static_cast<long long>(step.bytes.size());
  for (long long b = (step.at / kSector + 1) * kSector; b < end; b += kSector)
    lengths.push_back(static_cast<std::size_t>(b - step.at));
  return lengths;
}

std::string tables(int count, double base) {
  std::string file;
  for (int n = 1; n <= count; ++n)
    file += recordFile(sampleTable("TABLE " + std::to_string(n), base + 100 * n));
  return file;
}

RecordBytes bytesOf(const std::string& record) {
  RecordBytes bytes{};
  std::copy(record.begin(), record.end(), bytes.begin());
  return bytes;
}

// A CSV made by hand (no sum column): every row is written.
std::string csvOf(int first, int count, double base) {
  std::string csv = csvHeader(false) + "\r\n";
  for (int n = first; n < first + count; ++n)
    csv +=
        csvRow(n, bytesOf(recordFile(sampleTable("NN ALL " + std::to_string(n), base + n))), false);
  return csv;
}

struct CrashCase {
  const char* name;
  std::string before;
  std::function<void(TaxStore&)> write;
};

const CrashCase kCases[] = {
    {"SaveOfAnExistingTable", tables(4, 0),
     [](TaxStore& store) {
       store.write([] {
         return std::vector<RecordWrite>{{3, bytesOf(recordFile(sampleTable("SAVED", 7))),
                                          bytesOf(recordFile(sampleTable("TABLE 3", 300)))}};
       });
     }},
    {"AddOverATornEnd", tables(4, 0) + std::string(100, '\x55'),
     [](TaxStore& store) {
       store.write([] {
         return std::vector<RecordWrite>{
             {5, bytesOf(recordFile(sampleTable("ADDED", 9))), std::nullopt}};
       });
     }},
    {"ImportOfThreeTablesIntoSix", tables(6, 0),
     [](TaxStore& store) { importTables(store, readTablesCsv(csvOf(2, 3, 50))); }},
    {"ImportOfAHundredTablesThatGrowsTheFile", tables(10, 0),
     [](TaxStore& store) { importTables(store, readTablesCsv(csvOf(1, 100, 50))); }},
};

class CrashPoints : public ::testing::TestWithParam<CrashCase> {
 protected:
  // The write once, recorded; returns the file it made.
  std::string record(Recorder& recorder) {
    writeFile(dir / "QUORBEL.TAX", GetParam().before);
    TaxStore store;
    store.useCalls(recorder.calls());
    store.open(dir / "QUORBEL.TAX", "QUORBEL.TAX", true);
    recorder.steps.clear();
    GetParam().write(store);
    return readFile(dir / "QUORBEL.TAX");
  }

  // The files a crash after `done` steps leaves, the next step torn after `torn` bytes; then
  // what the next program's open makes of them. The tax file is the same file throughout, as
  // the journal expects.
  std::string recovered(const std::vector<Step>& steps, std::size_t done, std::size_t torn) {
    writeFile(dir / "QUORBEL.TAX", GetParam().before);
    fs::remove(dir / "QUORBEL.JNL");
    for (std::size_t i = 0; i < done; ++i) apply(dir.path(), steps[i], steps[i].bytes.size());
    if (torn > 0) apply(dir.path(), steps[done], torn);
    TaxStore next;
    next.open(dir / "QUORBEL.TAX", "QUORBEL.TAX", false);
    EXPECT_FALSE(fs::exists(dir / "QUORBEL.JNL")) << "the journal outlived the recovery";
    return readFile(dir / "QUORBEL.TAX");
  }

  TempDir dir;
};

TEST_P(CrashPoints, LeaveTheOldFileOrTheNewOne) {
  Recorder recorder;
  const std::string after = record(recorder);
  const std::string& before = GetParam().before;
  ASSERT_NE(after, before);
  const std::vector<Step>& steps = recorder.steps;
  ASSERT_GT(steps.size(), 4u);
  int states = 0;
  for (std::size_t done = 0; done <= steps.size(); ++done) {
    std::vector<std::size_t> torn{0};
    if (done < steps.size() && steps[done].kind == Step::kWrite) {
      const std::vector<std::size_t> more = tornLengths(steps[done]);
      torn.insert(torn.end(), more.begin(), more.end());
    }
    for (std::size_t t : torn) {
      const std::string file = recovered(steps, done, t);
      ++states;
      EXPECT_TRUE(file == before || file == after)
          << "a crash after " << done << " of " << steps.size() << " steps, the next torn after "
          << t << " bytes, left " << file.size() << " bytes that are neither file";
    }
  }
  EXPECT_EQ(recovered(steps, steps.size(), 0), after)
      << "once the journal is gone, the write stands";
  EXPECT_GT(states, static_cast<int>(steps.size()));
}

INSTANTIATE_TEST_SUITE_P(Writes, CrashPoints, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
