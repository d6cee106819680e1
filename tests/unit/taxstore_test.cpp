// The store: what it does with a journal it finds, the signals it holds while it writes, the
// file it checks before it writes, and its waits for other programs' locks.
#include "store/taxstore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "command_run.h"
#include "commands/csv.h"
#include "commands/import.h"
#include "file_faults.h"
#include "file_locks.h"
#include "platform/files/system_error.h"
#include "tests/support/builders.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

RecordBytes bytesOf(const std::string& record) {
  RecordBytes bytes{};
  std::copy(record.begin(), record.end(), bytes.begin());
  return bytes;
}

// Another program's lock on the file, as any reader can take one: a plain fcntl lock.
class OtherLock {
 public:
  OtherLock(const std::string& path, short type) {
    fd_ = ::open(path.c_str(), type == F_RDLCK ? O_RDONLY : O_RDWR);
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    locked_ = ::fcntl(fd_, F_SETLK, &lock) == 0;
  }
  ~OtherLock() { release(); }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool locked() const { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

class TaxStoreTest : public ::testing::Test {
 protected:
  TaxStoreTest() { writeFile(taxPath(), original); }
  std::string taxPath() const { return dir / "QUORBEL.TAX"; }
  std::string journalPath() const { return dir / "QUORBEL.JNL"; }
  std::string taxBytes() const { return readFile(taxPath()); }

  // A journal as a write of table 3 and an added table 5 would leave it, cut to `length` bytes.
  std::string journalOfTableThree(FileIdentity identity, std::size_t length = std::string::npos) {
    Journal journal{identity, static_cast<long long>(original.size()),
                    2,        {{3, bytesOf(original.substr(2 * kRecordBytes, kRecordBytes))}},
                    {},       -1};
    const std::vector<std::uint8_t> bytes = encodeJournal(journal);
    return std::string(bytes.begin(), bytes.end()).substr(0, length);
  }
  FileIdentity identityOf(const std::string& path) {
    RecordFile file;
    file.open(path, "t", kRecordBytes, false);
    return file.identity();
  }
  // The file as a write of tables 3 and 5 left it half done.
  std::string halfWritten() const {
    return original.substr(0, 2 * kRecordBytes) + recordFile(sampleTable("HALF", 1)) +
           original.substr(3 * kRecordBytes) + recordFile(sampleTable("ADDED", 2)).substr(0, 100);
  }

  TempDir dir;
  const std::string original = fourTables();
};

TEST_F(TaxStoreTest, ACompleteJournalIsPlayedBackAndSaidOnce) {
  writeFile(journalPath(), journalOfTableThree(identityOf(taxPath())));
  writeFile(taxPath(), halfWritten());
  TaxStore store;
  store.open(taxPath(), "C:\\DATA\\QUORBEL.TAX", false);
  EXPECT_EQ(taxBytes(), original);
  EXPECT_FALSE(fs::exists(journalPath()));
  EXPECT_EQ(store.takeNotices(),
            std::vector<std::string>{
                "an interrupted write of 2 tables to C:\\DATA\\QUORBEL.TAX was undone"});
  EXPECT_EQ(store.tableCount(), 4);
}

// Short or with a wrong checksum, the journal was never followed by a write.
TEST_F(TaxStoreTest, AnIncompleteJournalIsRemovedAndTheFileLeftAlone) {
  const std::string complete = journalOfTableThree(identityOf(taxPath()));
  std::string wrongSum = complete;
  wrongSum[100] ^= 1;
  for (const std::string& journal : {complete.substr(0, 40), complete.substr(0, 0), wrongSum}) {
    writeFile(journalPath(), journal);
    TaxStore store;
    store.open(taxPath(), "QUORBEL.TAX", true);
    EXPECT_EQ(taxBytes(), original);
    EXPECT_FALSE(fs::exists(journalPath()));
    EXPECT_EQ(store.takeNotices(),
              std::vector<std::string>{"an interrupted write to QUORBEL.TAX had not begun; its "
                                       "unfinished journal was removed"});
  }
}

// The journal of a file that was replaced since, one that cannot be read and one that cannot
// be removed: the program stops, and nothing is written.
TEST_F(TaxStoreTest, AJournalThatCannotBePlayedBackStopsAndWritesNothing) {
  struct Case {
    const char* what;
    bool otherFile;
    FileCalls calls;
    std::string reason;
  };
  FileCalls noRemoval = systemFileCalls();
  noRemoval.unlink = [](const char*) {
    errno = EPERM;
    return -1;
  };
  const Case cases[] = {
      {"of another file", true, systemFileCalls(),
       "it belongs to another file: C:\\DATA\\QUORBEL.TAX was replaced since the write; nothing "
       "was changed"},
      {"unreadable", false, forFile("QUORBEL.JNL", failingReads(EIO)), std::strerror(EIO)},
      {"not removable", false, noRemoval, std::strerror(EPERM)},
  };
  for (const Case& c : cases) {
    writeFile(dir / "OTHER.TAX", original);
    const FileIdentity other = identityOf(dir / "OTHER.TAX");
    writeFile(journalPath(), journalOfTableThree(c.otherFile ? other : identityOf(taxPath())));
    writeFile(taxPath(), halfWritten());
    TaxStore store;
    store.useCalls(c.calls);
    try {
      store.open(taxPath(), "C:\\DATA\\QUORBEL.TAX", true);
      FAIL() << c.what << ": opened";
    } catch (const SystemError& error) {
      EXPECT_EQ(error.action, "cannot undo an interrupted write") << c.what;
      EXPECT_EQ(error.file, "C:\\DATA\\QUORBEL.JNL") << c.what;
      EXPECT_EQ(error.reason, c.reason) << c.what;
    }
    EXPECT_TRUE(fs::exists(journalPath())) << c.what;
    if (c.otherFile || c.reason == std::strerror(EIO)) {
      EXPECT_EQ(taxBytes(), halfWritten()) << c.what << ": the file was written";
    }
    fs::remove(journalPath());
  }
}

// A reader that finds a journal under its lock (the writer died) undoes the write before it
// reads: it never sees half of one.
TEST_F(TaxStoreTest, AReaderUndoesWhatADeadWriterLeft) {
  TaxStore store;
  store.open(taxPath(), "QUORBEL.TAX", false);
  writeFile(journalPath(), journalOfTableThree(identityOf(taxPath())));
  writeFile(taxPath(), halfWritten());
  EXPECT_EQ(store.readRecord(3), bytesOf(original.substr(2 * kRecordBytes, kRecordBytes)));
  EXPECT_EQ(taxBytes(), original);
  EXPECT_EQ(store.takeNotices().size(), 1u);
}

std::atomic<int> gSignalsTaken{0};
std::atomic<bool> gLockedWhenTaken{false};
std::string gTaxPath;

// Every signal that ends or stops a program waits until the write is done and the file free.
TEST_F(TaxStoreTest, SignalsWaitForTheWriteAndTheLockToEnd) {
  gTaxPath = taxPath();
  gSignalsTaken = 0;
  struct sigaction action {
  }, saved[3];
  action.sa_handler = [](int) {
    ++gSignalsTaken;
    if (!lockable(gTaxPath)) gLockedWhenTaken = true;
  };
  const int signals[] = {SIGUSR1, SIGALRM, SIGTSTP};
  for (int i = 0; i < 3; ++i) sigaction(signals[i], &action, &saved[i]);
  FileCalls calls = systemFileCalls();
  int tableWrites = 0;
  calls.pwrite = [&](int fd, const void* data, std::size_t count, off_t at) {
    for (int s : signals) ::pthread_kill(::pthread_self(), s);
    ++tableWrites;
    EXPECT_EQ(gSignalsTaken, 0) << "a signal was acted on during the write";
    return ::pwrite(fd, data, count, at);
  };
  TaxStore store;
  store.useCalls(forFile("QUORBEL.TAX", calls));
  store.open(taxPath(), "QUORBEL.TAX", true);
  const RecordBytes saved3 = bytesOf(recordFile(sampleTable("SAVED", 3)));
  EXPECT_TRUE(store.write([&] {
                     return std::vector<RecordWrite>{{3, saved3, std::nullopt}};
                   })
                  .written);
  EXPECT_EQ(tableWrites, 1);
  EXPECT_EQ(gSignalsTaken, 3) << "each one, once the write was done";
  EXPECT_FALSE(gLockedWhenTaken) << "a signal came while the file was still locked";
  for (int i = 0; i < 3; ++i) sigaction(signals[i], &saved[i], nullptr);
  EXPECT_EQ(store.readRecord(3), saved3);
}

// Moved aside with a copy put back under its name: the link count alone does not tell.
TEST_F(TaxStoreTest, AWriteIntoAFileReplacedMeanwhileIsRefused) {
  TaxStore store;
  store.open(taxPath(), "QUORBEL.TAX", true);
  fs::rename(taxPath(), dir / "QUORBEL.OLD");
  writeFile(taxPath(), original);
  try {
    importTables(store,
                 readTablesCsv(csvHeader(false) + "\r\n" +
                               csvRow(1, bytesOf(recordFile(sampleTable("NEW", 1))), false)));
    FAIL() << "imported";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.reason, "the file was replaced or removed since it was opened");
  }
  EXPECT_EQ(readFile(dir / "QUORBEL.OLD"), original);
  EXPECT_EQ(taxBytes(), original);
}

// A size limit or a full disk when the file grows: the put-back writes only where the old file
// had bytes, so it succeeds, and the failure is said as it was.
TEST_F(TaxStoreTest, APutBackAfterAFailedGrowthIsNotAFalseAlarm) {
  FileCalls limited = systemFileCalls();
  const auto limit = static_cast<off_t>(original.size());
  limited.pwrite = [limit](int fd, const void* data, std::size_t count, off_t at) -> ssize_t {
    if (at + static_cast<off_t>(count) > limit) {
      errno = EFBIG;
      return -1;
    }
    return ::pwrite(fd, data, count, at);
  };
  TaxStore store;
  store.useCalls(forFile("QUORBEL.TAX", limited));
  store.open(taxPath(), "QUORBEL.TAX", true);
  std::string csv = csvHeader(false) + "\r\n";
  for (int n : {1, 2, 5, 6}) csv += csvRow(n, bytesOf(recordFile(sampleTable("NEW", n))), false);
  try {
    importTables(store, readTablesCsv(csv));
    FAIL() << "imported";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.reason, std::strerror(EFBIG));
  }
  EXPECT_EQ(taxBytes(), original);
  EXPECT_FALSE(fs::exists(journalPath()));
}

// Another program's lock, even a reader's on a read-only open, is waited for with the caller's
// wait between tries; the caller may give the wait up.
TEST_F(TaxStoreTest, AWriteWaitsForAReadersLockAndCanGiveUp) {
  OtherLock reader(taxPath(), F_RDLCK);
  ASSERT_TRUE(reader.locked());
  TaxStore store;
  store.open(taxPath(), "QUORBEL.TAX", true);
  std::vector<long long> waits;
  store.setLockWait([&](std::chrono::milliseconds waited) {
    waits.push_back(waited.count());
    if (waits.size() == 3) reader.release();
    return true;
  });
  const RecordBytes saved = bytesOf(recordFile(sampleTable("SAVED", 3)));
  EXPECT_TRUE(store.write([&] {
                     return std::vector<RecordWrite>{{3, saved, std::nullopt}};
                   })
                  .written);
  EXPECT_EQ(waits.size(), 3u);
  EXPECT_EQ(store.readRecord(3), saved);

  OtherLock writer(taxPath(), F_WRLCK);
  ASSERT_TRUE(writer.locked());
  store.setLockWait([](std::chrono::milliseconds) { return false; });
  EXPECT_THROW(store.write([&] {
    return std::vector<RecordWrite>{{1, saved, std::nullopt}};
  }),
               LockAbandoned);
  EXPECT_THROW(store.readRecord(1), LockAbandoned) << "a reader waits for a writer";
  writer.release();
  EXPECT_EQ(store.readRecord(1), bytesOf(original.substr(0, kRecordBytes)));
}

// The commands: a wait of over a second is said, --wait gives up, and readers wait too.
TEST_F(TaxStoreTest, CommandsSayTheirWaitAndGiveUpWhenTold) {
  OtherLock writer(taxPath(), F_WRLCK);
  const std::string csv =
      csvHeader(false) + "\r\n" + csvRow(1, bytesOf(recordFile(sampleTable("NEW", 1))), false);
  writeFile(dir / "new.csv", csv);
  CommandResult result = runPaytable({"--import", "--wait", "1.2", dir / "new.csv", dir.path()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "paytable: waiting: another program holds " + dir / "QUORBEL.TAX" +
                            "\npaytable: gave up waiting for " + dir / "QUORBEL.TAX" + "\n");
  EXPECT_EQ(taxBytes(), original);

  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    writer.release();
  });
  result = runPaytable({"--export", dir.path()});
  release.join();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "") << "a wait under a second is not said";
  EXPECT_NE(result.out.find("01 SINGLE"), std::string::npos);
}

}  // namespace
