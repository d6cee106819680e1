// The store: what it does with a journal it finds, the signals it holds while it writes, the
// file it checks before it writes, and its waits for other programs' locks.
#include "store/taxstore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "command_run.h"
#include "commands/csv.h"
#include "commands/import.h"
#include "file_faults.h"
#include "file_locks.h"
#include "platform/files/system_error.h"
#include "system_error_of.h"
#include "tests/support/builders.h"
#include "tests/support/journal_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

RecordBytes bytesOf(const std::string& record) {
  RecordBytes bytes{};
  std::copy(record.begin(), record.end(), bytes.begin());
  return bytes;
}

std::string testName(std::string name) {
  std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
  return name;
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

  // A journal as a write of table 3 and an added table 5 would leave it.
  Journal journalOfTableThree(FileIdentity identity) const {
    return {identity, static_cast<long long>(original.size()),
            2,        {{3, bytesOf(original.substr(2 * kRecordBytes, kRecordBytes))}},
            {},       -1};
  }
  std::string sealedOfTableThree() {
    return sealedJournal(journalOfTableThree(identityOf(taxPath())));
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

// Today's journal, and one that the release before left behind when it was upgraded.
TEST_F(TaxStoreTest, ACompleteJournalIsPlayedBackAndSaidOnce) {
  const Journal journal = journalOfTableThree(identityOf(taxPath()));
  for (const std::string& bytes : {sealedJournal(journal), version1Journal(journal)}) {
    writeFile(journalPath(), bytes);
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
}

// Not sealed, or (in the release before's format) cut short: the journal was never followed by
// a write.
TEST_F(TaxStoreTest, AJournalThatShowsNoWriteBegunIsRemovedAndTheFileLeftAlone) {
  const Journal journal = journalOfTableThree(identityOf(taxPath()));
  const std::vector<std::uint8_t> encoded = encodeJournal(journal);
  const std::string unsealed(encoded.begin(), encoded.end());
  for (const std::string& bytes :
       {unsealed, unsealed.substr(0, 40), std::string(), version1Journal(journal).substr(0, 200),
        version1Journal(journal).substr(0, 10)}) {
    writeFile(journalPath(), bytes);
    TaxStore store;
    store.open(taxPath(), "QUORBEL.TAX", true);
    EXPECT_EQ(taxBytes(), original);
    EXPECT_FALSE(fs::exists(journalPath()));
    EXPECT_EQ(store.takeNotices(),
              std::vector<std::string>{"an interrupted write to QUORBEL.TAX had not begun; its "
                                       "unfinished journal was removed"});
  }
}

struct RefusedCase {
  const char* what;
  // The journal's bytes, from the one a write of table 3 leaves sealed.
  std::function<std::string(const std::string& sealed, const Journal& journal)> bytes;
  std::string reason;
  FileCalls calls = systemFileCalls();
};

std::string withEntry(Journal journal, int record, long long lengthBefore = -1) {
  journal.entries[0].record = record;
  if (lengthBefore >= 0) journal.lengthBefore = lengthBefore;
  return sealedJournal(journal);
}

const std::string kLeftAlone = "; nothing was changed: check the file, then move the journal aside";

const RefusedCase kRefusedCases[] = {
    {"of a newer version",
     [](const std::string& sealed, const Journal&) {
       return sealed.substr(0, 8) + "\x03" + sealed.substr(9);
     },
     "it was left by a newer paytable (journal version 3)"},
    {"of 288-byte records",
     [](const std::string& sealed, const Journal&) {
       return withChecksum(sealed.substr(0, 12) + "\x20\x01" + sealed.substr(14));
     },
     "its records are 288 bytes long, not 287"},
    {"with one bit flipped",
     [](const std::string& sealed, const Journal&) {
       std::string flipped = sealed;
       flipped[100] ^= 1;
       return flipped;
     },
     "it is damaged (its checksum does not hold)"},
    {"of the release before, with one bit flipped",
     [](const std::string&, const Journal& journal) {
       std::string flipped = version1Journal(journal);
       flipped[100] ^= 1;
       return flipped;
     },
     "it is damaged (its checksum does not hold)"},
    {"of record 0",
     [](const std::string&, const Journal& journal) { return withEntry(journal, 0); },
     "it names record 0, which the file did not hold"},
    {"of a record past the old end",
     [](const std::string&, const Journal& journal) { return withEntry(journal, 5); },
     "it names record 5, which the file did not hold"},
    {"of an old length past the file's end",
     [](const std::string&, const Journal& journal) {
       return withEntry(journal, 2147483647, 1LL << 40);
     },
     "its old length, 1099511627776 bytes, is past the file's end at 1248"},
    {"not of ours", [](const std::string&, const Journal&) { return std::string(400, 'x'); },
     "it is not a journal of paytable's"},
    {"of another file",
     [](const std::string&, Journal journal) {
       journal.file.inode += 1;
       return sealedJournal(journal);
     },
     "it belongs to another file: C:\\DATA\\QUORBEL.TAX was replaced since the write"},
};

class RefusedJournal : public TaxStoreTest, public ::testing::WithParamInterface<RefusedCase> {};

// A journal that proves neither that it may be played back nor that no write began after it:
// the program stops, writes nothing, and says which journal and why.
TEST_P(RefusedJournal, StopsAndWritesNothing) {
  const Journal journal = journalOfTableThree(identityOf(taxPath()));
  const std::string bytes = GetParam().bytes(sealedJournal(journal), journal);
  writeFile(journalPath(), bytes);
  writeFile(taxPath(), halfWritten());
  for (bool writable : {false, true}) {
    TaxStore store;
    store.useCalls(GetParam().calls);
    const SystemError error =
        systemErrorOf([&] { store.open(taxPath(), "C:\\DATA\\QUORBEL.TAX", writable); });
    EXPECT_EQ(error.action, "cannot undo an interrupted write");
    EXPECT_EQ(error.file, journalPath());
    EXPECT_EQ(error.reason, GetParam().reason + kLeftAlone);
    EXPECT_EQ(readFile(journalPath()), bytes);
    EXPECT_EQ(taxBytes(), halfWritten());
  }
}

INSTANTIATE_TEST_SUITE_P(Journals, RefusedJournal, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return testName(info.param.what); });

// Larger than any write makes (a sparse 4 GB file): refused before a byte of it is read.
TEST_F(TaxStoreTest, AJournalLargerThanAnyWriteMakesIsRefusedUnread) {
  writeFile(journalPath(), sealedOfTableThree());
  ASSERT_EQ(::truncate(journalPath().c_str(), 1LL << 32), 0);
  FileCalls calls = systemFileCalls();
  calls.pread = [](int fd, void* data, std::size_t count, off_t at) -> ssize_t {
    EXPECT_LT(count, 1u << 20) << "a large read";
    return ::pread(fd, data, count, at);
  };
  TaxStore store;
  store.useCalls(calls);
  const SystemError error = systemErrorOf([&] { store.open(taxPath(), "QUORBEL.TAX", true); });
  EXPECT_EQ(error.reason, "it is larger than any write makes (4294967296 bytes)" + kLeftAlone);
  EXPECT_TRUE(fs::exists(journalPath()));
}

// A journal planted by a user who may not write the tax file is never played back; one made by
// a user whom the file's group, its mode or its access control list lets write it is.
struct OwnerCase {
  const char* what;
  mode_t taxMode;
  gid_t taxGroup;
  bool aclForTheUser;
  bool playedBack;
};

// An access control list as the kernel keeps it: the owner, the user, the group, the mask and
// the others, each (tag, permissions, id).
std::string aclGranting(uid_t user) {
  std::string acl;
  auto put = [&acl](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl += static_cast<char>((value >> 8 * i) & 0xFF);
  };
  put(2, 4);
  for (auto [tag, permissions, id] :
       {std::tuple{0x01u, 6u, ~0u}, std::tuple{0x02u, 6u, user}, std::tuple{0x04u, 4u, ~0u},
        std::tuple{0x10u, 6u, ~0u}, std::tuple{0x20u, 4u, ~0u}}) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return acl;
}

class JournalOwner : public TaxStoreTest, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(JournalOwner, MayPlayItBackOnlyIfTheyCouldWriteTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "another owner needs root";
  const uid_t nobody = 65534;
  const OwnerCase& c = GetParam();
  ASSERT_EQ(::chmod(taxPath().c_str(), c.taxMode), 0);
  ASSERT_EQ(::chown(taxPath().c_str(), 0, c.taxGroup), 0);
  if (c.aclForTheUser) {
    const std::string acl = aclGranting(nobody);
    if (::setxattr(taxPath().c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
      GTEST_SKIP() << "no access control lists here: " << std::strerror(errno);
  }
  writeFile(journalPath(), sealedOfTableThree());
  ASSERT_EQ(::chown(journalPath().c_str(), nobody, nobody), 0);
  writeFile(taxPath(), halfWritten());
  TaxStore store;
  if (c.playedBack) {
    store.open(taxPath(), "QUORBEL.TAX", false);
    EXPECT_EQ(taxBytes(), original);
    return;
  }
  const SystemError error = systemErrorOf([&] { store.open(taxPath(), "QUORBEL.TAX", false); });
  EXPECT_EQ(error.reason, "it was made by user 65534, who may not write QUORBEL.TAX" + kLeftAlone);
  EXPECT_EQ(taxBytes(), halfWritten());
  EXPECT_TRUE(fs::exists(journalPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Owners, JournalOwner,
    ::testing::Values(OwnerCase{"planted", 0644, 0, false, false},
                      OwnerCase{"group may not write", 0644, 65534, false, false},
                      OwnerCase{"of the group that may write", 0664, 65534, false, true},
                      OwnerCase{"anyone may write", 0666, 0, false, true},
                      OwnerCase{"granted by the access list", 0664, 0, true, true}),
    [](const auto& info) { return testName(info.param.what); });

// A journal that cannot be read, and one that cannot be removed once played back.
TEST_F(TaxStoreTest, AJournalThatCannotBeReadOrRemovedStops) {
  FileCalls noRemoval = systemFileCalls();
  noRemoval.unlink = [](const char*) {
    errno = EPERM;
    return -1;
  };
  for (const auto& [calls, reason] :
       {std::pair{forFile("QUORBEL.JNL", failingReads(EIO)), std::strerror(EIO)},
        std::pair{noRemoval, std::strerror(EPERM)}}) {
    writeFile(journalPath(), sealedOfTableThree());
    writeFile(taxPath(), halfWritten());
    TaxStore store;
    store.useCalls(calls);
    const SystemError error =
        systemErrorOf([&] { store.open(taxPath(), "C:\\DATA\\QUORBEL.TAX", true); });
    EXPECT_EQ(error.action, "cannot undo an interrupted write");
    EXPECT_EQ(error.file, journalPath());
    EXPECT_EQ(error.reason, reason);
    EXPECT_TRUE(fs::exists(journalPath()));
  }
}

// A reader that finds a journal under its lock (the writer died) undoes the write before it
// reads: it never sees half of one.
TEST_F(TaxStoreTest, AReaderUndoesWhatADeadWriterLeft) {
  TaxStore store;
  store.open(taxPath(), "QUORBEL.TAX", false);
  writeFile(journalPath(), sealedOfTableThree());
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
  EXPECT_TRUE(store.write([&] { return std::vector<RecordWrite>{{3, &saved3}}; }).written);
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

// A write whose journal takes many pieces: thousands of tables changed and a few added, the
// records' write cut off halfway. A failure puts the file back from the plan's old bytes; a
// writer that dies there leaves a journal that the next program plays back.
TEST_F(TaxStoreTest, AnImportOfThousandsOfTablesIsUndoneWhole) {
  constexpr int kTables = 3000;
  std::string many, csv = csvHeader(false) + "\r\n";
  for (int n = 1; n <= kTables; ++n) many += recordFile(sampleTable("01 SINGLE", n));
  for (int n = 1; n <= kTables + 5; ++n)
    csv += csvRow(n, bytesOf(recordFile(sampleTable("02 MARRIED", n))), false);
  struct Died {};
  for (const bool dies : {false, true}) {
    SCOPED_TRACE(dies ? "the writer dies" : "the write fails");
    writeFile(taxPath(), many);
    FileCalls halfway = systemFileCalls();
    const auto half = static_cast<off_t>(many.size() / 2);
    // Once: the put-back's writes go through.
    auto cut = std::make_shared<bool>(false);
    halfway.pwrite = [half, dies, cut](int fd, const void* data, std::size_t count, off_t at) {
      if (*cut || at + static_cast<off_t>(count) <= half) return ::pwrite(fd, data, count, at);
      *cut = true;
      // The first half reaches the file, and the call fails.
      ::pwrite(fd, data, static_cast<std::size_t>(std::max<off_t>(half - at, 0)), at);
      if (dies) throw Died{};
      errno = EIO;
      return ssize_t{-1};
    };
    {
      TaxStore store;
      store.useCalls(forFile("QUORBEL.TAX", halfway));
      store.open(taxPath(), "QUORBEL.TAX", true);
      if (dies) {
        EXPECT_THROW(importTables(store, readTablesCsv(csv)), Died);
        ASSERT_FALSE(taxBytes() == many);
        EXPECT_TRUE(fs::exists(journalPath()));
      } else {
        EXPECT_THROW(importTables(store, readTablesCsv(csv)), SystemError);
      }
    }
    TaxStore next;
    next.open(taxPath(), "QUORBEL.TAX", false);
    EXPECT_TRUE(taxBytes() == many);
    EXPECT_FALSE(fs::exists(journalPath()));
    EXPECT_EQ(next.takeNotices().size(), dies ? 1u : 0u);
  }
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
  EXPECT_TRUE(store.write([&] { return std::vector<RecordWrite>{{3, &saved}}; }).written);
  EXPECT_EQ(waits.size(), 3u);
  EXPECT_EQ(store.readRecord(3), saved);

  OtherLock writer(taxPath(), F_WRLCK);
  ASSERT_TRUE(writer.locked());
  store.setLockWait([](std::chrono::milliseconds) { return false; });
  EXPECT_THROW(store.write([&] { return std::vector<RecordWrite>{{1, &saved}}; }), LockAbandoned);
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
