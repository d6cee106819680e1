// One journal per file whatever its name, and the locks that keep programs apart: a second name
// of the file (a symbolic or a hard link), a program whose file was replaced under it, a live
// writer's journal, another program's flock(2) lock, readers one after another, and the
// commands' --wait, which covers the recovery's wait too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "command_run.h"
#include "commands/csv.h"
#include "commands/import.h"
#include "file_faults.h"
#include "platform/files/system_error.h"
#include "store/taxstore.h"
#include "system_error_of.h"
#include "tests/support/builders.h"
#include "tests/support/journal_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

RecordBytes bytesOf(const std::string& record) {
  RecordBytes bytes{};
  std::copy(record.begin(), record.end(), bytes.begin());
  return bytes;
}

std::vector<RecordWrite> saveOf(int record, const std::string& description) {
  return {{record, bytesOf(recordFile(sampleTable(description, record))), std::nullopt}};
}

class NamesAndLocks : public ::testing::Test {
 protected:
  NamesAndLocks() {
    fs::create_directory(dir / "A");
    fs::create_directory(dir / "B");
    writeFile(taxPath(), original);
  }
  std::string taxPath() const { return dir / "A/QUORBEL.TAX"; }
  std::string journalPath() const { return dir / "A/QUORBEL.JNL"; }

  // A journal of a write of table 3 that died before its removal, and the file half written.
  void leaveAnInterruptedWrite() {
    RecordFile file;
    file.open(taxPath(), "t", kRecordBytes, false);
    const Journal journal{file.identity(),
                          static_cast<long long>(original.size()),
                          1,
                          {{3, bytesOf(original.substr(2 * kRecordBytes, kRecordBytes))}},
                          {},
                          -1};
    writeFile(journalPath(), sealedJournal(journal));
    std::string half = original;
    half.replace(2 * kRecordBytes, 10, "HALF WRITE");
    writeFile(taxPath(), half);
  }

  TempDir dir;
  const std::string original = fourTables();
};

// Through a symbolic link the journal lies beside the file itself, so a program that opens the
// file by its own name finds it, and the other way round.
TEST_F(NamesAndLocks, ASymbolicLinkFindsTheFilesOwnJournal) {
  fs::create_symlink("../A/QUORBEL.TAX", dir / "B/QUORBEL.TAX");
  FileCalls calls = systemFileCalls();
  std::vector<std::string> created;
  calls.create = [&](const char* path, int flags, mode_t mode) {
    created.emplace_back(path);
    return ::open(path, flags, mode);
  };
  TaxStore throughLink;
  throughLink.useCalls(calls);
  throughLink.open(dir / "B/QUORBEL.TAX", "B/QUORBEL.TAX", true);
  EXPECT_EQ(throughLink.journalName(), dir / "B/../A/QUORBEL.JNL");
  ASSERT_TRUE(throughLink.write([] { return saveOf(3, "SAVED"); }).written);
  // The history too lies beside the file itself.
  EXPECT_EQ(created,
            (std::vector<std::string>{dir / "B/../A/QUORBEL.HST", dir / "B/../A/QUORBEL.JNL"}));

  for (const std::string& name : {dir / "B/QUORBEL.TAX", taxPath()}) {
    leaveAnInterruptedWrite();
    TaxStore store;
    store.open(name, name, false);
    EXPECT_EQ(readFile(taxPath()), original) << name;
    EXPECT_FALSE(fs::exists(journalPath())) << name;
  }
}

// A file of two names is never written: the journal of one name would be missed through the
// other. Reading it stays allowed, and --import refuses it before it reads the CSV.
TEST_F(NamesAndLocks, AFileOfTwoHardLinksIsNeverWritten) {
  ASSERT_EQ(::link(taxPath().c_str(), (dir / "B/QUORBEL.TAX").c_str()), 0);
  const std::string refusal = "it has 2 names (hard links), and only a file of one name is written";
  TaxStore store;
  const SystemError error =
      systemErrorOf([&] { store.open(dir / "B/QUORBEL.TAX", "B/QUORBEL.TAX", true); });
  EXPECT_EQ(error.action, "cannot open for writing");
  EXPECT_EQ(error.reason, refusal);
  store.open(dir / "B/QUORBEL.TAX", "B/QUORBEL.TAX", false);
  EXPECT_EQ(store.tableCount(), 4);

  writeFile(dir / "junk.csv", "not a CSV at all\r\n");
  const CommandResult result = runPaytable({"--import", dir / "junk.csv", dir / "B"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "paytable: cannot open for writing: " + dir / "B/QUORBEL.TAX" + ": " + refusal + "\n");
  EXPECT_EQ(readFile(taxPath()), original);
}

// A program whose file was replaced under it (an administrator's cp and mv) never touches the
// journal at the name, even one whose writer has just made it and not yet written it.
TEST_F(NamesAndLocks, AProgramOnAReplacedFileLeavesALiveWritersJournalAlone) {
  TaxStore stale;
  stale.open(taxPath(), taxPath(), false);
  writeFile(dir / "A/QUORBEL.NEW", original);
  fs::rename(dir / "A/QUORBEL.NEW", taxPath());

  std::mutex m;
  std::condition_variable cv;
  bool created = false, goOn = false;
  FileCalls held = systemFileCalls();
  held.pwrite = [&](int fd, const void* data, std::size_t count, off_t at) {
    {
      std::unique_lock lock(m);
      created = true;
      cv.notify_all();
      cv.wait(lock, [&] { return goOn; });
    }
    return ::pwrite(fd, data, count, at);
  };
  std::thread writer([&] {
    TaxStore store;
    store.useCalls(forFile("QUORBEL.JNL", held));
    store.open(taxPath(), taxPath(), true);
    EXPECT_TRUE(store.write([] { return saveOf(3, "SAVED"); }).written);
  });
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return created; }));
  }
  EXPECT_TRUE(fs::exists(journalPath()));
  EXPECT_THROW(stale.readRecord(3), FileReplaced);
  EXPECT_TRUE(fs::exists(journalPath())) << "the live writer's journal was removed";
  {
    std::lock_guard lock(m);
    goOn = true;
    cv.notify_all();
  }
  writer.join();
  EXPECT_FALSE(fs::exists(journalPath()));
  TaxStore next;
  next.open(taxPath(), taxPath(), false);
  EXPECT_EQ(next.readRecord(3), saveOf(3, "SAVED")[0].bytes);
}

// A journal whose writer still holds it is waited for as the file's lock is, and left alone
// when the wait is given up.
TEST_F(NamesAndLocks, ALiveWritersJournalIsWaitedFor) {
  leaveAnInterruptedWrite();
  const int writer = ::open(journalPath().c_str(), O_RDONLY);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  TaxStore store;
  int waits = 0;
  store.setLockWait([&](std::chrono::milliseconds) { return ++waits < 3; });
  EXPECT_THROW(store.open(taxPath(), taxPath(), false), LockAbandoned);
  EXPECT_TRUE(fs::exists(journalPath()));
  store.setLockWait([&](std::chrono::milliseconds) {
    ::close(writer);  // the writer ends
    return true;
  });
  store.open(taxPath(), taxPath(), false);
  EXPECT_EQ(readFile(taxPath()), original);
}

// Another program's flock(2) lock, as flock(1) in a backup script takes it, is seen.
TEST_F(NamesAndLocks, AnotherProgramsFlockIsWaitedFor) {
  TaxStore store;
  store.open(taxPath(), taxPath(), true);
  for (int type : {LOCK_SH, LOCK_EX}) {
    const int other = ::open(taxPath().c_str(), O_RDONLY);
    ASSERT_EQ(::flock(other, type), 0);
    store.setLockWait([](std::chrono::milliseconds) { return false; });
    EXPECT_THROW(store.write([] { return saveOf(1, "SAVED"); }), LockAbandoned);
    if (type == LOCK_SH) {
      EXPECT_EQ(store.tableCount(), 4) << "readers share the file";
    } else {
      EXPECT_THROW(store.tableCount(), LockAbandoned) << "a reader waits for the writer";
    }
    ::close(other);
  }
  EXPECT_TRUE(store.write([] { return saveOf(1, "SAVED"); }).written);
}

// Eight readers reading the whole file one after another, overlapping, never leave it free;
// a writer that waits keeps new readers out and gets the file once the reads then running end.
TEST_F(NamesAndLocks, ReadersOneAfterAnotherDoNotStarveAWriter) {
  std::string big;
  for (int n = 1; n <= 2000; ++n) big += recordFile(sampleTable("T", n));
  writeFile(taxPath(), big);
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i)
    readers.emplace_back([&] {
      TaxStore store;
      store.open(taxPath(), taxPath(), false);
      std::vector<std::uint8_t> all(big.size());
      while (!stop) {
        TaxStore::ReadLock reading(store);
        store.read(1, 0, all);
        ++reads;
      }
    });
  while (reads < 50) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  TaxStore writer;
  writer.open(taxPath(), taxPath(), true);
  writer.setLockWait([](std::chrono::milliseconds waited) {
    std::this_thread::sleep_for(kLockRetry);
    return waited < std::chrono::seconds(20);
  });
  bool written = false;
  EXPECT_NO_THROW(written = writer.write([] { return saveOf(1, "SAVED"); }).written);
  EXPECT_TRUE(written);
  stop = true;
  for (std::thread& t : readers) t.join();
}

// --wait covers the wait of the recovery too: with a journal present and another program
// reading, the import gives up after its time and leaves both files as they are.
TEST_F(NamesAndLocks, TheCommandsWaitCoversTheRecovery) {
  leaveAnInterruptedWrite();
  const std::string half = readFile(taxPath());
  const int reader = ::open(taxPath().c_str(), O_RDONLY);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(reader, F_SETLK, &lock), 0);
  std::thread release([reader] {
    std::this_thread::sleep_for(std::chrono::seconds(6));
    ::close(reader);
  });
  writeFile(dir / "new.csv", csvHeader(false) + "\r\n" +
                                 csvRow(1, bytesOf(recordFile(sampleTable("NEW", 1))), false));
  const auto start = std::chrono::steady_clock::now();
  const CommandResult result = runPaytable({"--import", "--wait", "1", dir / "new.csv", dir / "A"});
  const auto took = std::chrono::steady_clock::now() - start;
  release.join();
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("gave up waiting for"), std::string::npos) << result.err;
  EXPECT_LT(took, std::chrono::seconds(5)) << "the wait went past --wait";
  EXPECT_EQ(readFile(taxPath()), half);
  EXPECT_TRUE(fs::exists(journalPath()));
}

// Where the journal cannot be made, a writer stops at its open, before anything is typed or
// read. Run as a user who may write the file but not its directory.
TEST_F(NamesAndLocks, ADirectoryWhereTheJournalCannotBeMadeStopsTheWriterAtItsOpen) {
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(taxPath().c_str(), 0666), 0);
  ASSERT_EQ(::chmod((dir / "A").c_str(), 0555), 0);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    std::string said;
    try {
      TaxStore store;
      store.open(taxPath(), taxPath(), true);
    } catch (const SystemError& error) {
      said = error.what();
    }
    (void)!::write(pipe[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  char buffer[512];
  const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod((dir / "A").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
            "cannot make the journal in: " + dir / "A" + ": " + std::strerror(EACCES));
}

}  // namespace
