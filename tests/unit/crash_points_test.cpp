// A power loss at any point of a write leaves the old file or the new one, and the history as it
// was before the write or after it, to match. Each write is run
// once with its file operations recorded; then, for every point in that sequence, every state
// the disk may hold after a power loss there is built, and the next program's open must bring
// back one of the two files. What a flush has not yet made durable is each dropped, applied,
// or torn at a 512-byte sector boundary, in either order; a creation or a removal not followed
// by a flush of the directory is applied or not.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/csv.h"
#include "commands/import.h"
#include "platform/files/record_file.h"
#include "platform/files/system_error.h"
#include "store/history.h"
#include "store/taxstore.h"
#include "tests/support/builders.h"
#include "tests/support/journal_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kSector = 512;
const std::string kTax = "QUORBEL.TAX";
const std::string kJournal = "QUORBEL.JNL";
const std::string kHistory = "QUORBEL.HST";

struct Step {
  enum Kind { kCreate, kWrite, kTruncate, kRemove, kSync, kSyncDirectory } kind;
  std::string file;  // the name in the data directory
  long long at = 0;  // a write's offset, a truncation's length
  std::string bytes;
};

// The system's calls, each change to a file and each flush noted as a step.
struct Recorder {
  std::vector<Step> steps;
  std::map<int, std::string> names;
  std::set<int> directories;

  FileCalls calls() {
    FileCalls calls = systemFileCalls();
    auto name = [](const char* path) { return fs::path(path).filename().string(); };
    calls.open = [this, name](const char* path, int flags) {
      const int fd = ::open(path, flags);
      if (fd >= 0) names[fd] = name(path);
      if (fd >= 0 && (flags & O_DIRECTORY)) directories.insert(fd);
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
      directories.erase(fd);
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
      steps.push_back(
          {directories.count(fd) ? Step::kSyncDirectory : Step::kSync, names[fd], 0, {}});
      return ::fsync(fd);
    };
    return calls;
  }
};

// A write or a truncation as far as it reached the disk: `keep` bytes of a write.
void applyTo(std::string& bytes, const Step& step, std::size_t keep) {
  if (step.kind == Step::kTruncate) {
    bytes.resize(static_cast<std::size_t>(step.at), '\0');
    return;
  }
  const auto at = static_cast<std::size_t>(step.at);
  if (bytes.size() < at + keep) bytes.resize(at + keep, '\0');
  bytes.replace(at, keep, step.bytes.substr(0, keep));
}

// What a write not yet flushed may leave: nothing, all of it, or its sectors up to each
// boundary inside it.
std::vector<std::size_t> keptLengths(const Step& step) {
  std::vector<std::size_t> lengths{0, step.bytes.size()};
  if (step.kind == Step::kTruncate) return lengths;
  const auto end = static_cast<std::size_t>(step.at) + step.bytes.size();
  for (std::size_t b = (static_cast<std::size_t>(step.at) / kSector + 1) * kSector; b < end;
       b += kSector)
    lengths.push_back(b - static_cast<std::size_t>(step.at));
  return lengths;
}

struct DiskFile {
  std::string durable;
  std::vector<const Step*> pending;  // since its last flush
};

// The disk after `done` steps, as far as the flushes made it durable.
struct Disk {
  std::map<std::string, DiskFile> files;
  std::set<std::string> names;            // durable directory entries
  std::vector<const Step*> pendingNames;  // creations and removals since the directory's flush

  Disk(const std::string& before, const std::optional<std::string>& history,
       const std::vector<Step>& steps, std::size_t done) {
    files[kTax].durable = before;
    names.insert(kTax);
    if (history) {
      files[kHistory].durable = *history;
      names.insert(kHistory);
    }
    for (std::size_t i = 0; i < done; ++i) take(steps[i]);
  }

  void take(const Step& step) {
    DiskFile& file = files[step.file];
    switch (step.kind) {
      case Step::kCreate:
        file = {};
        pendingNames.push_back(&step);
        break;
      case Step::kRemove:
        pendingNames.push_back(&step);
        break;
      case Step::kWrite:
      case Step::kTruncate:
        file.pending.push_back(&step);
        break;
      case Step::kSync:
        for (const Step* s : file.pending) applyTo(file.durable, *s, s->bytes.size());
        file.pending.clear();
        break;
      case Step::kSyncDirectory:
        for (const Step* s : pendingNames) applyName(names, *s);
        pendingNames.clear();
        break;
    }
  }

  static void applyName(std::set<std::string>& names, const Step& step) {
    if (step.kind == Step::kCreate) names.insert(step.file);
    if (step.kind == Step::kRemove) names.erase(step.file);
  }
};

// One state a power loss may leave: a choice for every step the flushes had not made durable.
struct Choice {
  std::vector<std::size_t> kept;  // of each pending write, by keptLengths
  std::vector<bool> named;        // of each pending creation and removal
  bool reversed = false;          // the writes of a file reached the disk last first
};

// Every state a power loss after `done` steps may leave, made in dir: calls `check` for each.
class PowerLoss {
 public:
  PowerLoss(const fs::path& dir, std::string before, std::optional<std::string> history)
      : dir_(dir), before_(std::move(before)), history_(std::move(history)) {}

  template <class Check>
  void eachState(const std::vector<Step>& steps, std::size_t done, Check check) {
    const Disk disk(before_, history_, steps, done);
    std::vector<const Step*> writes;
    for (const auto& [name, file] : disk.files)
      writes.insert(writes.end(), file.pending.begin(), file.pending.end());
    std::vector<std::vector<std::size_t>> options;
    for (const Step* w : writes) options.push_back(keptLengths(*w));
    const std::size_t names = disk.pendingNames.size();
    std::vector<std::size_t> at(writes.size() + names, 0);
    auto radix = [&](std::size_t i) { return i < writes.size() ? options[i].size() : 2; };
    for (;;) {
      for (bool reversed : {false, true}) {
        if (reversed && writes.size() < 2) continue;
        Choice choice{{}, {}, reversed};
        for (std::size_t i = 0; i < writes.size(); ++i) choice.kept.push_back(options[i][at[i]]);
        for (std::size_t i = 0; i < names; ++i) choice.named.push_back(at[writes.size() + i] == 1);
        build(disk, writes, choice);
        check();
      }
      std::size_t i = 0;
      while (i < at.size() && ++at[i] == radix(i)) at[i++] = 0;
      if (i == at.size()) return;
    }
  }

 private:
  void build(const Disk& disk, const std::vector<const Step*>& writes, const Choice& choice) {
    std::set<std::string> names = disk.names;
    for (std::size_t i = 0; i < disk.pendingNames.size(); ++i)
      if (choice.named[i]) Disk::applyName(names, *disk.pendingNames[i]);
    std::map<std::string, std::string> contents;
    for (const auto& [name, file] : disk.files) contents[name] = file.durable;
    std::vector<std::size_t> order(writes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (choice.reversed) std::reverse(order.begin(), order.end());
    for (std::size_t i : order) applyTo(contents[writes[i]->file], *writes[i], choice.kept[i]);
    // Written over in place: the tax file and the history keep the identities the journal names
    // (a history not there is kept aside, to come back as the same file).
    const fs::path aside = dir_ / "history-aside";
    if (names.count(kHistory) && fs::exists(aside)) fs::rename(aside, dir_ / kHistory);
    if (!names.count(kHistory) && fs::exists(dir_ / kHistory)) fs::rename(dir_ / kHistory, aside);
    for (const std::string& name : {kTax, kJournal, kHistory}) {
      if (names.count(name))
        writeFile((dir_ / name).string(), contents[name]);
      else
        fs::remove(dir_ / name);
    }
  }

  fs::path dir_;
  std::string before_;
  std::optional<std::string> history_;
};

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

// The write of the release before this journal's version: its journal (version 1) written and
// flushed once, the directory flushed, then the records, their flush and the journal's removal.
void writeAsTheReleaseBefore(const std::string& dir, const FileCalls& calls, int record,
                             const RecordBytes& bytes) {
  RecordFile tax;
  tax.useCalls(calls);
  tax.open(dir + "/" + kTax, kTax, kRecordBytes, true);
  Journal journal{tax.identity(), tax.lengthBytes(), 1, {}, {}, -1};
  if ((record - 1) * static_cast<long long>(kRecordBytes) < journal.lengthBefore) {
    JournalEntry& entry = journal.entries.emplace_back();
    entry.record = record;
    tax.read(record, 0, entry.before);
  }
  const std::string old = version1Journal(journal);
  const std::string journalPath = dir + "/" + kJournal;
  auto syncDirectory = [&] {
    const int fd = calls.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    calls.fsync(fd);
    calls.close(fd);
  };
  const int fd = calls.create(journalPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_EQ(calls.pwrite(fd, old.data(), old.size(), 0), static_cast<ssize_t>(old.size()));
  calls.fdatasync(fd);
  calls.close(fd);
  syncDirectory();
  tax.writeAt((record - 1) * static_cast<long long>(kRecordBytes), bytes);
  tax.flush();
  calls.unlink(journalPath.c_str());
  syncDirectory();
}

struct CrashCase {
  const char* name;
  std::string before;
  std::function<void(TaxStore&, const std::string& dir, const FileCalls&)> write;
  bool withHistory = true;  // a history of one write before; else the write makes it
};

// A history of one write, before the write of a case.
std::string historyOfOneWrite() {
  const RecordBytes a = bytesOf(recordFile(sampleTable("TABLE 1", 100)));
  const RecordBytes b = bytesOf(recordFile(sampleTable("TABLE 1", 1)));
  return std::string(kHistoryTitle) +
         historyBlock(1798221215, {"alice", 1000, "screen"}, {{1, &b, &a}});
}

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

const CrashCase kCases[] = {
    {"SaveOfAnExistingTable", tables(4, 0),
     [](TaxStore& store, const std::string&, const FileCalls&) {
       store.write([] {
         return std::vector<RecordWrite>{{3, bytesOf(recordFile(sampleTable("SAVED", 7))),
                                          bytesOf(recordFile(sampleTable("TABLE 3", 300)))}};
       });
     }},
    {"AddOverATornEnd", tables(4, 0) + std::string(100, '\x55'),
     [](TaxStore& store, const std::string&, const FileCalls&) {
       store.write([] {
         return std::vector<RecordWrite>{
             {5, bytesOf(recordFile(sampleTable("ADDED", 9))), std::nullopt}};
       });
     },
     false},
    {"ImportOfThreeTablesIntoSix", tables(6, 0),
     [](TaxStore& store, const std::string&, const FileCalls&) {
       importTables(store, readTablesCsv(csvOf(2, 3, 50)));
     }},
    {"ImportOfAHundredTablesThatGrowsTheFile", tables(10, 0),
     [](TaxStore& store, const std::string&, const FileCalls&) {
       importTables(store, readTablesCsv(csvOf(1, 100, 50)));
     },
     false},
    // Its journal, left by a crash before the upgrade, is undone by this one.
    {"SaveByTheReleaseBefore", tables(4, 0),
     [](TaxStore& store, const std::string& dir, const FileCalls& calls) {
       store.close();
       writeAsTheReleaseBefore(dir, calls, 3, bytesOf(recordFile(sampleTable("SAVED", 7))));
     }},
    {"AddByTheReleaseBeforeOverATornEnd", tables(40, 0) + std::string(100, '\x55'),
     [](TaxStore& store, const std::string& dir, const FileCalls& calls) {
       store.close();
       writeAsTheReleaseBefore(dir, calls, 41, bytesOf(recordFile(sampleTable("ADDED", 9))));
     }},
};

// One write of the table, recorded, and the states a power loss during it leaves.
class CrashModel {
 public:
  explicit CrashModel(const CrashCase& write) : case_(write) {
    if (write.withHistory) historyBefore_ = historyOfOneWrite();
  }

  // The write once, recorded; returns the file it made.
  std::string record(Recorder& recorder) {
    writeFile(dir_ / kTax, case_.before);
    fs::remove(dir_ / kHistory);
    if (historyBefore_) writeFile(dir_ / kHistory, *historyBefore_);
    TaxStore store;
    store.useCalls(recorder.calls());
    store.open(dir_ / kTax, kTax, true);
    recorder.steps.clear();
    case_.write(store, dir_.path().string(), recorder.calls());
    historyAfter_ = readFile(dir_ / kHistory);
    return readFile(dir_ / kTax);
  }

  // How many of the states that a power loss at each point of `steps` leaves the next
  // program's open does not bring back to the file before or `after`; the first few are said.
  int badStates(const std::vector<Step>& steps, const std::string& after, int& states) {
    PowerLoss loss(dir_.path(), case_.before, historyBefore_);
    int bad = 0;
    for (std::size_t done = 0; done <= steps.size(); ++done) {
      loss.eachState(steps, done, [&] {
        ++states;
        const std::string outcome = recovered(after);
        if (!outcome.empty() && ++bad <= 3)
          ADD_FAILURE() << "a power loss after " << done << " of " << steps.size()
                        << " steps: " << outcome;
      });
    }
    return bad;
  }

  const std::string& before() const { return case_.before; }

 private:
  // What is wrong with the next program's open of the state on the disk; empty when nothing.
  std::string recovered(const std::string& after) {
    try {
      TaxStore next;
      next.open(dir_ / kTax, kTax, false);
      if (fs::exists(dir_ / kJournal)) return "the journal outlived the recovery";
    } catch (const SystemError& error) {
      return error.what();
    }
    const std::string file = readFile(dir_ / kTax);
    if (file != case_.before && file != after)
      return "a file of " + std::to_string(file.size()) + " bytes that is neither";
    // No history and an empty one are alike: the undo of a write that made it cuts it to 0.
    const std::string history = fs::exists(dir_ / kHistory) ? readFile(dir_ / kHistory) : "";
    if (history != (file == after ? historyAfter_ : historyBefore_.value_or("")))
      return std::string("the ") + (file == after ? "new" : "old") + " file with a history of " +
             std::to_string(history.size()) + " bytes that is not its";
    return {};
  }

  const CrashCase& case_;
  TempDir dir_;
  std::optional<std::string> historyBefore_;
  std::string historyAfter_;
};

class CrashPoints : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashPoints, LeaveTheOldFileOrTheNewOne) {
  CrashModel model(GetParam());
  Recorder recorder;
  const std::string after = model.record(recorder);
  ASSERT_NE(after, model.before());
  ASSERT_GT(recorder.steps.size(), 4u);
  int states = 0;
  EXPECT_EQ(model.badStates(recorder.steps, after, states), 0);
  EXPECT_GT(states, static_cast<int>(recorder.steps.size()));
}

INSTANTIATE_TEST_SUITE_P(Writes, CrashPoints, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The model catches a write that does not wait for its journal: without the journal's flush
// before the first record is written, some power loss leaves a mix.
TEST(CrashPointModel, CatchesAMissingFlushOfTheJournal) {
  CrashModel model(kCases[2]);  // records across sector boundaries
  Recorder recorder;
  const std::string after = model.record(recorder);
  std::vector<Step> steps = recorder.steps;
  const auto firstRecord = std::find_if(steps.begin(), steps.end(), [](const Step& s) {
    return s.kind == Step::kWrite && s.file == kTax;
  });
  const auto lastFlush =
      std::find_if(std::make_reverse_iterator(firstRecord), steps.rend(),
                   [](const Step& s) { return s.kind == Step::kSync && s.file == kJournal; });
  ASSERT_NE(lastFlush, steps.rend());
  steps.erase(std::prev(lastFlush.base()));
  int states = 0, bad = 0;
  {
    ::testing::TestPartResultArray said;
    ::testing::ScopedFakeTestPartResultReporter quiet(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &said);
    bad = model.badStates(steps, after, states);
  }
  EXPECT_GT(bad, 0);
}

}  // namespace
