#pragma once
// QUORBEL.TAX and its one reader and writer, for the screen and the commands alike. Reads take a
// shared lock and writes an exclusive one, neither blocking the caller's own loop; every write
// goes through a rollback journal beside the file, so that a crash at any point leaves the old
// file or the new one, and every program of ours undoes an interrupted write before it reads.
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/record_file.h"
#include "platform/files/system_error.h"
#include "store/history.h"
#include "store/journal.h"
#include "store/taxrecord.h"

class HeldSignals;
class HistoryFile;
class JournalFile;

// While another program holds the file: called about every 50 ms with the time waited so far.
// It does the waiting (for keys, or a sleep) and returns false to give the wait up.
using LockWait = std::function<bool(std::chrono::milliseconds waited)>;
inline constexpr std::chrono::milliseconds kLockRetry{50};

// The wait for the file was given up: nothing was read or written.
struct LockAbandoned : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The file's name no longer names the open file: it was replaced or removed since it was opened.
// Nothing was read or written, and the journal at that name was left alone.
struct FileReplaced : SystemError {
  using SystemError::SystemError;
};

// A record to write and, when it must, what it must hold now for the write to go ahead (the
// table as it was read). Both are the caller's, held until the write returns: records that follow
// each other in the file and lie back to back in the caller's memory are written from there with
// one call.
struct RecordWrite {
  int record = 0;
  const RecordBytes* bytes = nullptr;
  const RecordBytes* expected = nullptr;
  // What the record holds now, when the plan read it under the write's own lock: the journal
  // takes its old bytes from there rather than reading them again.
  const RecordBytes* before = nullptr;
};

struct WriteOutcome {
  bool written = false;
  int changedRecord = 0;  // when not written: the record that no longer holds what was expected
};

class TaxStore {
 public:
  TaxStore() = default;
  TaxStore(const TaxStore&) = delete;
  TaxStore& operator=(const TaxStore&) = delete;
  ~TaxStore();

  // Opens the file, never creating it, and first undoes a write that a journal beside it
  // records (an incomplete journal is removed). The journal lies beside the file itself, its
  // symbolic links followed. A file opened for writing must have one name (no hard links) and
  // a directory where the journal can be made. `locate` gives the host path that the file's
  // name maps to now, for the check before every read and write; without it, hostPath.
  void open(const std::string& hostPath, const std::string& displayName, bool writable,
            std::function<std::string()> locate = nullptr);
  void close();
  bool isOpen() const { return file_.isOpen(); }
  const std::string& name() const { return file_.name(); }
  const std::string& hostPath() const { return hostPath_; }
  const std::string& directory() const { return directory_; }
  FileIdentity identity() const { return file_.identity(); }
  // Whether user uid may write the file (root, its owner, its group, its access control list).
  bool mayBeWrittenBy(uid_t uid) const;
  // What the undoing of interrupted writes did, one line each for the operator.
  std::vector<std::string> takeNotices() { return std::move(notices_); }
  void setLockWait(LockWait wait) { wait_ = std::move(wait); }
  // Replaces the system calls of the file, its journal and its history (for tests); before open.
  void useCalls(FileCalls calls) { file_.useCalls(std::move(calls)); }
  // The program that the history names for this store's writes: "screen", "--import FILE".
  void recordWritesAs(std::string program) { program_ = std::move(program); }
  // The clock of the history's times (for tests).
  void useClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }
  // QUORBEL.JNL and QUORBEL.HST beside the file: their host paths and names for the operator.
  const std::string& journalPath() const { return journalPath_; }
  const std::string& journalName() const { return journalName_; }
  const std::string& historyPath() const { return historyPath_; }
  const std::string& historyName() const { return historyName_; }

  // Each read under a shared lock, unless a ReadLock or a write already holds the file; each
  // lock taken first checks that the name still names the file, else FileReplaced.
  long long lengthBytes();
  int tableCount() { return tableCountOf(lengthBytes()); }
  void read(int record, int offset, std::span<std::uint8_t> out);
  RecordBytes readRecord(int record);

  // Several reads that see one state of the file.
  class ReadLock {
   public:
    explicit ReadLock(TaxStore& store);
    ~ReadLock();
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

   private:
    TaxStore& store_;
  };

  // The one write. Under the exclusive lock, with the file's name still naming the open file
  // and no other, `plan` decides from the file as it is now (it may read it) what to write. A
  // record whose expected bytes it no longer holds stops the whole write before anything is
  // written; a record that would leave a gap after the file's end stops it as an error. Then the
  // journal, the records, their flush and the journal's removal; only then is the write done. A
  // write that fails is put back from the journal. Every signal that ends or stops the process
  // waits from the lock to its release.
  WriteOutcome write(const std::function<std::vector<RecordWrite>()>& plan);

 private:
  void waitFor(const std::function<bool()>& tryOnce, const std::string& what, HeldSignals* held);
  void lock(RecordFile& file, short type, HeldSignals* held);
  void placeJournal();
  void checkWritable();
  void checkNamed(bool writing);
  bool journalPresent();
  void recoverUnderLock(RecordFile& writable, HeldSignals& held);
  void recoverWithWriteAccess();
  bool holdJournal(JournalFile& journal, HeldSignals& held);
  JournalReading readJournal(JournalFile& journal, const RecordFile& writable);
  // A write's journal: its fields, and the old bytes of its records where they lie (`read`
  // holds those that no plan gave).
  struct OldBytes {
    Journal journal;
    std::vector<OldRecord> records;
    std::vector<RecordBytes> read;
  };
  void undo(RecordFile& writable, const Journal& journal, std::span<const OldRecord> records);
  void checkNoGap(const std::vector<RecordWrite>& writes);
  OldBytes journalOf(const std::vector<RecordWrite>& writes);
  void writeRecords(const std::vector<RecordWrite>& writes);
  void beginJournal(JournalFile& journal, const OldBytes& old);
  void endJournal(JournalFile& journal);
  void syncDirectory();
  [[noreturn]] void putBack(JournalFile& journal, const OldBytes& old, const SystemError& failure);
  // The history's part of a write (taxstore_history.cpp).
  void checkHistoryWritable();
  void openHistory(HistoryFile& history, Journal& journal);
  void appendHistory(HistoryFile& history, const std::vector<RecordWrite>& writes,
                     const OldBytes& old);

  RecordFile file_;
  std::string hostPath_;  // as the name maps to it
  std::string filePath_;  // the file itself, its symbolic links followed
  std::function<std::string()> locate_;
  std::string journalPath_, journalName_, directory_;
  std::string historyPath_, historyName_, program_;
  std::string userName_;  // the history's name for the effective user
  std::function<std::time_t()> clock_;
  LockWait wait_;
  int lockDepth_ = 0;  // ReadLocks and writes that hold the file now
  std::vector<std::string> notices_;
};
