#include "store/taxstore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/files/system_error.h"
#include "store/held_signals.h"
#include "store/history_file.h"

namespace {

constexpr std::string_view kUndoFailed = "cannot undo an interrupted write";

std::string reason(int error) { return std::strerror(error); }

long long startOf(int record) { return static_cast<long long>(record - 1) * kRecordBytes; }

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The journal's or the history's name as the operator knows the tax file's: the same directory.
std::string besideName(const std::string& displayName, std::string_view fileName) {
  const std::size_t cut = displayName.size() >= kTaxFileName.size()
                              ? displayName.size() - kTaxFileName.size()
                              : displayName.size();
  return displayName.substr(0, cut) + std::string(fileName);
}

std::string tablesText(int n) { return std::to_string(n) + (n == 1 ? " table" : " tables"); }

// A descriptor of the journal's, closed however its use ends.
class Descriptor {
 public:
  Descriptor(const FileCalls& calls, int fd) : calls_(calls), fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) calls_.close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  const FileCalls& calls_;
  int fd_;
};

// The whole of a file that is read once: short reads continued, EINTR retried.
bool readWhole(const FileCalls& calls, int fd, std::vector<std::uint8_t>& out, int& error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return error = errno, false;
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = calls.pread(fd, out.data() + done, out.size() - done, done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return error = errno, false;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return true;
}

}  // namespace

TaxStore::~TaxStore() { close(); }

void TaxStore::open(const std::string& hostPath, const std::string& displayName, bool writable,
                    std::function<std::string()> locate) {
  file_.open(hostPath, displayName, kRecordBytes, writable);
  hostPath_ = hostPath;
  locate_ = std::move(locate);
  directory_ = directoryOf(hostPath);
  journalPath_ = directory_ + "/" + std::string(kJournalFileName);
  journalName_ = besideName(file_.name(), kJournalFileName);
  historyPath_ = directory_ + "/" + std::string(kHistoryFileName);
  historyName_ = besideName(file_.name(), kHistoryFileName);
  lockDepth_ = 0;
  if (journalPresent()) recoverWithWriteAccess();
  if (writable) checkHistoryWritable();
}

void TaxStore::close() {
  file_.close();
  lockDepth_ = 0;
}

// ---- locks

// Never blocks in the kernel: the caller's wait runs between tries. A write holds the signals
// from the try that gets the lock on, never while it waits.
void TaxStore::lock(RecordFile& file, short type, HeldSignals* held) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (held) held->hold();
    if (file.tryLock(type)) return;
    if (held) held->release();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (wait_) {
      if (!wait_(waited)) throw LockAbandoned("gave up waiting for " + file.name());
    } else {
      std::this_thread::sleep_for(kLockRetry);
    }
  }
}

TaxStore::ReadLock::ReadLock(TaxStore& store) : store_(store) {
  if (store_.lockDepth_++ > 0) return;
  try {
    for (;;) {
      store_.lock(store_.file_, F_RDLCK, nullptr);
      // A writer that died left its journal: the file may hold half its write.
      if (!store_.journalPresent()) return;
      store_.file_.unlock();
      store_.recoverWithWriteAccess();
    }
  } catch (...) {
    --store_.lockDepth_;
    throw;
  }
}

TaxStore::ReadLock::~ReadLock() {
  if (--store_.lockDepth_ == 0) store_.file_.unlock();
}

// ---- reads

long long TaxStore::lengthBytes() {
  ReadLock reading(*this);
  return file_.lengthBytes();
}

void TaxStore::read(int record, int offset, std::span<std::uint8_t> out) {
  ReadLock reading(*this);
  file_.read(record, offset, out);
}

RecordBytes TaxStore::readRecord(int record) {
  RecordBytes bytes{};
  read(record, 0, bytes);
  return bytes;
}

// ---- the journal

// One failed open is what a file without a journal costs.
bool TaxStore::journalPresent() {
  const FileCalls& calls = file_.calls();
  const int fd = calls.open(journalPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0) {
    calls.close(fd);
    return true;
  }
  return errno != ENOENT && errno != ENOTDIR;  // one that cannot be read is there all the same
}

void TaxStore::recoverWithWriteAccess() {
  RecordFile other;
  RecordFile* writable = &file_;
  if (!file_.writable()) {
    other.useCalls(file_.calls());
    try {
      other.open(hostPath_, file_.name(), kRecordBytes, true);
    } catch (const SystemError& error) {
      throw SystemError(std::string(kUndoFailed), file_.name(), error.reason);
    }
    if (!(other.identity() == file_.identity()))
      throw SystemError("cannot read", file_.name(), "the file was replaced since it was opened");
    writable = &other;
  }
  HeldSignals held;
  lock(*writable, F_WRLCK, &held);
  try {
    if (journalPresent()) recoverUnderLock(*writable);
  } catch (...) {
    writable->unlock();
    throw;
  }
  writable->unlock();
}

void TaxStore::recoverUnderLock(RecordFile& writable) {
  const FileCalls& calls = file_.calls();
  const int fd = calls.open(journalPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) return;  // undone by another program meanwhile
  if (fd < 0) throw SystemError(std::string(kUndoFailed), journalName_, reason(errno));
  std::vector<std::uint8_t> bytes;
  int error = 0;
  {
    Descriptor journal(calls, fd);
    if (!readWhole(calls, journal.get(), bytes, error))
      throw SystemError(std::string(kUndoFailed), journalName_, reason(error));
  }
  const std::optional<Journal> journal = decodeJournal(bytes);
  if (!journal) {
    // Cut short before it was flushed: the tax file was never touched.
    removeRecoveredJournal();
    notices_.push_back("an interrupted write to " + file_.name() +
                       " had not begun; its unfinished journal was removed");
    return;
  }
  if (!(journal->file == writable.identity()))
    throw SystemError(std::string(kUndoFailed), journalName_,
                      "it belongs to another file: " + file_.name() +
                          " was replaced since the write; nothing was changed");
  undo(writable, *journal);
  removeRecoveredJournal();
  notices_.push_back("an interrupted write of " + tablesText(journal->tables) + " to " +
                     file_.name() + " was undone");
}

// The old bytes back where the file held them, nothing written where the file is about to be
// cut, and the file cut back to its old length.
void TaxStore::undo(RecordFile& writable, const Journal& journal) {
  for (const JournalEntry& entry : journal.entries) {
    const long long start = startOf(entry.record);
    if (start >= journal.lengthBefore) continue;
    const auto held =
        static_cast<std::size_t>(std::min<long long>(kRecordBytes, journal.lengthBefore - start));
    writable.writeAt(start, std::span(entry.before.data(), held));
  }
  if (writable.lengthBytes() > journal.lengthBefore) writable.truncate(journal.lengthBefore);
  writable.flush();
  if (journal.historyLength >= 0)
    cutBackHistory(file_.calls(), historyPath_, historyName_, journal.history,
                   journal.historyLength);
}

void TaxStore::writeJournal(const Journal& journal) {
  const FileCalls& calls = file_.calls();
  const std::vector<std::uint8_t> bytes = encodeJournal(journal);
  // Whoever may write the tax file may need to undo what it records.
  struct stat tax {};
  const mode_t mode = ::stat(hostPath_.c_str(), &tax) == 0 ? (tax.st_mode & 0666) : 0600;
  const int fd = calls.create(journalPath_.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) throw SystemError("cannot write", journalName_, reason(errno));
  int error = 0;
  {
    Descriptor out(calls, fd);
    ::fchmod(fd, mode);
    std::size_t done = 0;
    while (done < bytes.size() && error == 0) {
      const ssize_t n = calls.pwrite(fd, bytes.data() + done, bytes.size() - done, done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) error = n == 0 ? ENOSPC : errno;
      if (n > 0) done += static_cast<std::size_t>(n);
    }
    while (error == 0 && calls.fdatasync(fd) != 0)
      if (errno != EINTR) error = errno;
  }
  if (error == 0) {
    try {
      syncDirectory();
      return;
    } catch (const SystemError& failure) {
      calls.unlink(journalPath_.c_str());
      throw;
    }
  }
  calls.unlink(journalPath_.c_str());
  throw SystemError("cannot write", journalName_, reason(error));
}

// Left behind, the journal would stop every program of ours that opens the file: say so.
void TaxStore::removeRecoveredJournal() {
  try {
    removeJournal();
  } catch (const SystemError& error) {
    throw SystemError(std::string(kUndoFailed), journalName_, error.reason);
  }
}

void TaxStore::removeJournal() {
  if (file_.calls().unlink(journalPath_.c_str()) != 0 && errno != ENOENT)
    throw SystemError("cannot remove", journalName_, reason(errno));
  syncDirectory();
}

// The journal's creation and removal reach the disk: its name is what a crash leaves behind.
void TaxStore::syncDirectory() {
  const FileCalls& calls = file_.calls();
  const int fd = calls.open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw SystemError("cannot write", journalName_, reason(errno));
  Descriptor directory(calls, fd);
  while (calls.fsync(directory.get()) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL) return;  // a file system that has nothing to flush for a directory
    throw SystemError("cannot write", journalName_, reason(errno));
  }
}

// ---- the write

void TaxStore::checkIdentity() {
  const std::string named = locate_ ? locate_() : hostPath_;
  if (!file_.isNamedBy(named))
    throw SystemError("cannot write", file_.name(),
                      "the file was replaced or removed since it was opened");
}

void TaxStore::checkNoGap(const std::vector<RecordWrite>& writes) {
  long long end = file_.lengthBytes();
  for (const RecordWrite& w : writes) {
    if (w.record < 1 || startOf(w.record) > end)
      throw SystemError("cannot write", file_.name(), "the file was shortened since it was opened");
    end = std::max(end, startOf(w.record) + kRecordBytes);
  }
}

// The old bytes read a run of consecutive records at a time: an import of thousands reads them
// with a few calls.
Journal TaxStore::journalOf(const std::vector<RecordWrite>& writes) {
  Journal journal;
  journal.file = file_.identity();
  journal.lengthBefore = file_.lengthBytes();
  journal.tables = static_cast<int>(writes.size());
  std::vector<std::uint8_t> run;
  for (std::size_t i = 0; i < writes.size();) {
    std::size_t end = i + 1;
    while (end < writes.size() && writes[end].record == writes[end - 1].record + 1) ++end;
    run.resize((end - i) * kRecordBytes);
    file_.read(writes[i].record, 0, run);
    for (std::size_t k = i; k < end; ++k) {
      if (startOf(writes[k].record) >= journal.lengthBefore) break;
      JournalEntry& entry = journal.entries.emplace_back();
      entry.record = writes[k].record;
      std::copy_n(run.begin() + static_cast<std::ptrdiff_t>((k - i) * kRecordBytes), kRecordBytes,
                  entry.before.begin());
    }
    i = end;
  }
  return journal;
}

// Each run of consecutive records with one call.
void TaxStore::writeRecords(const std::vector<RecordWrite>& writes) {
  std::vector<std::uint8_t> run;
  int first = 0;
  auto flushRun = [&] {
    if (!run.empty()) file_.writeAt(startOf(first), run);
    run.clear();
  };
  for (const RecordWrite& w : writes) {
    if (run.empty() || w.record != first + static_cast<int>(run.size() / kRecordBytes)) {
      flushRun();
      first = w.record;
    }
    run.insert(run.end(), w.bytes.begin(), w.bytes.end());
  }
  flushRun();
}

void TaxStore::putBack(const Journal& journal, const SystemError& failure) {
  try {
    undo(file_, journal);
  } catch (const SystemError& trouble) {
    // The journal stays: the next program of ours to open the file undoes the write.
    throw SystemError(failure.action, failure.file,
                      failure.reason + "; the tables written before could not all be put back (" +
                          trouble.reason + "); " + std::string(kJournalFileName) +
                          " undoes them when paytable next opens the file");
  }
  try {
    removeJournal();
  } catch (const SystemError&) {
    // Left behind, it holds what the file holds again: undoing it changes nothing.
  }
  throw failure;
}

WriteOutcome TaxStore::write(const std::function<std::vector<RecordWrite>()>& plan) {
  if (lockDepth_ != 0) throw std::logic_error("a write inside a read of the tax file");
  HeldSignals held;
  lock(file_, F_WRLCK, &held);
  ++lockDepth_;
  struct Release {
    TaxStore& store;
    ~Release() {
      store.lockDepth_ = 0;
      store.file_.unlock();
    }
  } release{*this};
  checkIdentity();
  if (journalPresent()) recoverUnderLock(file_);
  const std::vector<RecordWrite> writes = plan();
  for (const RecordWrite& w : writes)
    if (w.expected && readRecord(w.record) != *w.expected) return {false, w.record};
  checkNoGap(writes);
  if (writes.empty()) return {true, 0};
  Journal journal = journalOf(writes);
  HistoryFile history(file_.calls(), historyPath_, historyName_);
  openHistory(history, journal);
  writeJournal(journal);
  try {
    appendHistory(history, writes, journal);
    writeRecords(writes);
    file_.flush();
    removeJournal();
  } catch (const SystemError& failure) {
    putBack(journal, failure);
  }
  return {true, 0};
}
