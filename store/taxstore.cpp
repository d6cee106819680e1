#include "store/taxstore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/files/final_path.h"
#include "platform/files/may_write.h"
#include "platform/text/printable.h"
#include "store/held_signals.h"
#include "store/history_file.h"
#include "store/journal_file.h"

namespace {

constexpr std::string_view kUndoFailed = "cannot undo an interrupted write";
constexpr std::string_view kLeftAlone =
    "; nothing was changed: check the file, then move the journal aside";

std::string reason(int error) { return std::strerror(error); }

long long startOf(int record) { return static_cast<long long>(record - 1) * kRecordBytes; }

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The journal or the history beside the file itself.
std::string besidePath(const std::string& filePath, std::string_view fileName) {
  const std::size_t slash = filePath.rfind('/');
  return filePath.substr(0, slash == std::string::npos ? 0 : slash + 1) + std::string(fileName);
}

std::string tablesText(int n) { return std::to_string(n) + (n == 1 ? " table" : " tables"); }

JournalReading refusal(std::string why) {
  return {JournalReading::kRefused, {}, std::move(why) + std::string(kLeftAlone)};
}

// What the journal may undo: records of the file as it was, and no more of it than it has now
// (no write of ours shortens the file).
std::string outOfBounds(const Journal& journal, long long lengthNow) {
  if (journal.lengthBefore < 0 || journal.lengthBefore > lengthNow)
    return "its old length, " + std::to_string(journal.lengthBefore) +
           " bytes, is past the file's end at " + std::to_string(lengthNow);
  if (journal.tables < static_cast<int>(journal.entries.size()) || journal.tables > kMaxTableCount)
    return "it counts " + std::to_string(journal.tables) + " tables";
  for (const JournalEntry& entry : journal.entries)
    if (entry.record < 1 || entry.record > kMaxTableCount ||
        startOf(entry.record) >= journal.lengthBefore)
      return "it names record " + std::to_string(entry.record) + ", which the file did not hold";
  return {};
}

}  // namespace

TaxStore::~TaxStore() { close(); }

void TaxStore::open(const std::string& hostPath, const std::string& displayName, bool writable,
                    std::function<std::string()> locate) {
  file_.open(hostPath, displayName, kRecordBytes, writable);
  hostPath_ = hostPath;
  locate_ = std::move(locate);
  lockDepth_ = 0;
  placeJournal();
  if (writable) checkWritable();
  if (journalPresent()) recoverWithWriteAccess();
  if (!writable) return;
  checkHistoryWritable();
  // Looked up once, not under each write's lock: the user database may be a network's.
  userName_ = loginNameOf(::geteuid());
}

void TaxStore::close() {
  file_.close();
  lockDepth_ = 0;
}

// Beside the file itself, whatever name led to it: every name of the file finds one journal.
void TaxStore::placeJournal() {
  filePath_ = finalPath(hostPath_);
  directory_ = directoryOf(filePath_);
  journalPath_ = besidePath(filePath_, kJournalFileName);
  journalName_ = printableName(journalPath_);
  historyPath_ = besidePath(filePath_, kHistoryFileName);
  historyName_ = printableName(historyPath_);
}

// A write through one name of a file with two would leave its journal where a program that
// opens the other never looks; a directory where the journal cannot be made would stop the
// first save, after the operator typed the table.
void TaxStore::checkWritable() {
  const nlink_t links = file_.status().st_nlink;
  if (links > 1)
    throw SystemError("cannot open for writing", file_.name(),
                      "it has " + std::to_string(links) +
                          " names (hard links), and only a file of one name is written");
  if (::faccessat(AT_FDCWD, directory_.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    throw SystemError("cannot make the journal in", printableName(directory_), reason(errno));
}

// The name, and the path the journal was placed by, still lead to the open file. A write into a
// file replaced since it was opened is an error; a read says FileReplaced, so that the caller
// may open the file at the name again.
void TaxStore::checkNamed(bool writing) {
  const std::string named = locate_ ? locate_() : hostPath_;
  if (file_.isNamedBy(named) && file_.isNamedBy(filePath_)) return;
  const std::string why = "the file was replaced or removed since it was opened";
  if (writing) throw SystemError("cannot write", file_.name(), why);
  throw FileReplaced("cannot read", file_.name(), why);
}

// ---- locks

// Never blocks in the kernel: the caller's wait runs between tries. A write holds the signals
// from the try that gets the lock on, never while it waits.
void TaxStore::waitFor(const std::function<bool()>& tryOnce, const std::string& what,
                       HeldSignals* held) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (held) held->hold();
    if (tryOnce()) return;
    if (held) held->release();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (wait_) {
      if (!wait_(waited)) throw LockAbandoned("gave up waiting for " + what);
    } else {
      std::this_thread::sleep_for(kLockRetry);
    }
  }
}

// A writer that gives the wait up is no longer pending.
void TaxStore::lock(RecordFile& file, short type, HeldSignals* held) {
  try {
    waitFor([&] { return file.tryLock(type); }, file.name(), held);
  } catch (...) {
    file.unlock();
    throw;
  }
}

TaxStore::ReadLock::ReadLock(TaxStore& store) : store_(store) {
  if (store_.lockDepth_++ > 0) return;
  try {
    for (;;) {
      store_.lock(store_.file_, F_RDLCK, nullptr);
      // A file replaced under us never touches the journal that its name has now.
      store_.checkNamed(false);
      // A writer that died left its journal: the file may hold half its write.
      if (!store_.journalPresent()) return;
      store_.file_.unlock();
      store_.recoverWithWriteAccess();
    }
  } catch (...) {
    store_.file_.unlock();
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

// ---- recovery

// One failed lookup is what a file without a journal costs.
bool TaxStore::journalPresent() {
  struct stat st {};
  if (::lstat(journalPath_.c_str(), &st) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;  // one that cannot be looked at is there all the same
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
      throw FileReplaced("cannot read", file_.name(),
                         "the file was replaced or removed since it was opened");
    writable = &other;
  }
  HeldSignals held;
  lock(*writable, F_WRLCK, &held);
  try {
    checkNamed(false);
    if (journalPresent()) recoverUnderLock(*writable, held);
  } catch (...) {
    writable->unlock();
    throw;
  }
  writable->unlock();
}

// The journal open and locked, its name still its own; false when there is none (any more).
// A journal whose writer is alive is waited for, as the file's lock is; signals are not held
// while it waits, since nothing is written yet.
bool TaxStore::holdJournal(JournalFile& journal, HeldSignals& held) {
  for (;;) {
    if (!journal.open()) return false;
    waitFor([&] { return journal.tryLock(); }, file_.name(), &held);
    if (journal.stillNamed()) return true;  // else another program removed it meanwhile
  }
}

void TaxStore::recoverUnderLock(RecordFile& writable, HeldSignals& held) {
  JournalFile journal(file_.calls(), journalPath_, journalName_);
  JournalReading reading;
  try {
    if (!holdJournal(journal, held)) return;
    reading = readJournal(journal, writable);
  } catch (const SystemError& error) {
    throw SystemError(std::string(kUndoFailed), journalName_, error.reason);
  }
  if (reading.kind == JournalReading::kRefused)
    throw SystemError(std::string(kUndoFailed), journalName_, reading.reason);
  if (reading.kind == JournalReading::kComplete)
    undo(writable, reading.journal, oldRecordsOf(reading.journal.entries));
  try {
    journal.remove();
    syncDirectory();
  } catch (const SystemError& error) {
    // Left behind, the journal would stop every program of ours that opens the file: say so.
    throw SystemError(std::string(kUndoFailed), journalName_, error.reason);
  }
  if (reading.kind == JournalReading::kComplete)
    notices_.push_back("an interrupted write of " + tablesText(reading.journal.tables) + " to " +
                       file_.name() + " was undone");
  else
    notices_.push_back("an interrupted write to " + file_.name() +
                       " had not begun; its unfinished journal was removed");
}

// Played back only when it proves it may be: a regular file no larger than a write makes, of a
// version we know, whole, made by someone who could write the tax file, for this file, and
// within its bounds.
JournalReading TaxStore::readJournal(JournalFile& journal, const RecordFile& writable) {
  const struct stat own = journal.status();
  if (!S_ISREG(own.st_mode)) return refusal("it is not a regular file");
  if (static_cast<std::size_t>(own.st_size) > maxJournalBytes())
    return refusal("it is larger than any write makes (" + std::to_string(own.st_size) + " bytes)");
  JournalReading reading = decodeJournal(journal.read());
  if (reading.kind != JournalReading::kComplete) {
    if (reading.kind == JournalReading::kRefused) reading.reason += kLeftAlone;
    return reading;
  }
  const struct stat tax = writable.status();
  if (!userMayWrite(own.st_uid, tax, filePath_))
    return refusal("it was made by user " + std::to_string(own.st_uid) + ", who may not write " +
                   file_.name());
  if (!(reading.journal.file == writable.identity()))
    return refusal("it belongs to another file: " + file_.name() + " was replaced since the write");
  const std::string bounds = outOfBounds(reading.journal, tax.st_size);
  if (!bounds.empty()) return refusal(bounds);
  return reading;
}

// The old bytes back where the file held them, nothing written where the file is about to be
// cut, and the file cut back to its old length.
void TaxStore::undo(RecordFile& writable, const Journal& journal,
                    std::span<const OldRecord> records) {
  for (const OldRecord& old : records) {
    const long long start = startOf(old.record);
    const auto held =
        static_cast<std::size_t>(std::min<long long>(kRecordBytes, journal.lengthBefore - start));
    writable.writeAt(start, std::span(old.before->data(), held));
  }
  if (writable.lengthBytes() > journal.lengthBefore) writable.truncate(journal.lengthBefore);
  writable.flush();
  if (journal.historyLength >= 0)
    cutBackHistory(file_.calls(), historyPath_, historyName_, journal.history,
                   journal.historyLength);
}

// The journal's creation and removal reach the disk: its name is what a crash leaves behind.
void TaxStore::syncDirectory() {
  const FileCalls& calls = file_.calls();
  const int fd = calls.open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw SystemError("cannot write", journalName_, reason(errno));
  int error = 0;
  while (calls.fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // EINVAL: a file system that has nothing to flush for a directory.
    if (errno != EINVAL) error = errno;
    break;
  }
  calls.close(fd);
  if (error != 0) throw SystemError("cannot write", journalName_, reason(error));
}

// ---- the write

void TaxStore::checkNoGap(const std::vector<RecordWrite>& writes) {
  long long end = file_.lengthBytes();
  for (const RecordWrite& w : writes) {
    if (w.record < 1 || startOf(w.record) > end)
      throw SystemError("cannot write", file_.name(), "the file was shortened since it was opened");
    end = std::max(end, startOf(w.record) + kRecordBytes);
  }
}

// The old bytes of the records inside the file: where the plan read them, else read here a run
// of consecutive records at a time. Those past the old end need none: the undo cuts the file
// back.
TaxStore::OldBytes TaxStore::journalOf(const std::vector<RecordWrite>& writes) {
  OldBytes old;
  old.journal.file = file_.identity();
  old.journal.lengthBefore = file_.lengthBytes();
  old.journal.tables = static_cast<int>(writes.size());
  const auto inside = [&](const RecordWrite& w) {
    return startOf(w.record) < old.journal.lengthBefore;
  };
  const auto unread = [&](const RecordWrite& w) { return inside(w) && !w.before; };
  // Sized once, so that the records' pointers into it hold.
  old.read.resize(static_cast<std::size_t>(std::count_if(writes.begin(), writes.end(), unread)));
  old.records.reserve(writes.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < writes.size();) {
    std::size_t end = i + 1;
    while (end < writes.size() && unread(writes[i]) && unread(writes[end]) &&
           writes[end].record == writes[end - 1].record + 1)
      ++end;
    if (unread(writes[i])) {
      file_.read(writes[i].record, 0,
                 {old.read[next].data(), (end - i) * static_cast<std::size_t>(kRecordBytes)});
      for (std::size_t k = i; k < end; ++k)
        old.records.push_back({writes[k].record, &old.read[next++]});
    } else if (inside(writes[i])) {
      old.records.push_back({writes[i].record, writes[i].before});
    }
    i = end;
  }
  return old;
}

// Each run of consecutive records with one call, straight from the caller's memory.
void TaxStore::writeRecords(const std::vector<RecordWrite>& writes) {
  static_assert(sizeof(RecordBytes) == kRecordBytes, "records lie back to back in an array");
  for (std::size_t i = 0; i < writes.size();) {
    std::size_t end = i + 1;
    while (end < writes.size() && writes[end].record == writes[end - 1].record + 1 &&
           writes[end].bytes == writes[end - 1].bytes + 1)
      ++end;
    file_.writeAt(startOf(writes[i].record), {writes[i].bytes->data(), (end - i) * kRecordBytes});
    i = end;
  }
}

// Written and flushed, its name on the disk, and only then sealed: a crash before the seal
// leaves a journal that says no record was written after it.
void TaxStore::beginJournal(JournalFile& journal, const OldBytes& old) {
  // Whoever may write the tax file may need to undo what it records.
  journal.create([&](const JournalPut& put) { writeJournal(old.journal, old.records, put); },
                 file_.status().st_mode & 0666);
  try {
    syncDirectory();
  } catch (const SystemError&) {
    journal.remove();
    throw;
  }
  journal.seal(journalSeal());
}

void TaxStore::endJournal(JournalFile& journal) {
  journal.remove();
  syncDirectory();
}

void TaxStore::putBack(JournalFile& journal, const OldBytes& old, const SystemError& failure) {
  try {
    undo(file_, old.journal, old.records);
  } catch (const SystemError& trouble) {
    // The journal stays: the next program of ours to open the file undoes the write.
    throw SystemError(failure.action, failure.file,
                      failure.reason + "; the tables written before could not all be put back (" +
                          trouble.reason + "); " + journalName_ +
                          " undoes them when paytable next opens the file");
  }
  try {
    endJournal(journal);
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
  checkNamed(true);
  checkWritable();
  if (journalPresent()) recoverUnderLock(file_, held);
  const std::vector<RecordWrite> writes = plan();
  for (const RecordWrite& w : writes)
    if (w.expected && readRecord(w.record) != *w.expected) return {false, w.record};
  checkNoGap(writes);
  if (writes.empty()) return {true, 0};
  OldBytes old = journalOf(writes);
  HistoryFile history(file_.calls(), historyPath_, historyName_);
  openHistory(history, old.journal);
  JournalFile journal(file_.calls(), journalPath_, journalName_);
  beginJournal(journal, old);
  try {
    appendHistory(history, writes, old);
    writeRecords(writes);
    file_.flush();
    endJournal(journal);
  } catch (const SystemError& failure) {
    putBack(journal, old, failure);
  }
  return {true, 0};
}
