// The history's part of TaxStore's write: the history opened before the journal is written (its
// creation then reaches the disk with the journal's), its length kept in the journal, and the
// write's block appended as it is made and flushed before the first record is written, so that a
// disk too full for it stops the write before the tax file is touched.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/may_write.h"
#include "platform/files/system_error.h"
#include "store/history_file.h"
#include "store/taxstore.h"

namespace {

// Each write's table with its bytes before; a table past the old end was added, also where the
// write covers the torn bytes of one.
std::vector<WrittenTable> writtenTables(const std::vector<RecordWrite>& writes,
                                        const Journal& journal,
                                        const std::vector<OldRecord>& olds) {
  std::vector<WrittenTable> tables;
  tables.reserve(writes.size());
  const int whole = tableCountOf(journal.lengthBefore);
  auto old = olds.begin();
  for (const RecordWrite& w : writes) {
    const bool inside = static_cast<long long>(w.record - 1) * kRecordBytes < journal.lengthBefore;
    const RecordBytes* before = inside && w.record <= whole ? old->before : nullptr;
    if (inside) ++old;
    tables.push_back({w.record, before, w.bytes});
  }
  return tables;
}

}  // namespace

bool TaxStore::mayBeWrittenBy(uid_t uid) const {
  return userMayWrite(uid, file_.status(), filePath_);
}

void TaxStore::checkHistoryWritable() {
  const std::string refusal = historyRefusal(historyPath_, directory_);
  if (!refusal.empty()) throw SystemError("cannot write", historyName_, refusal);
}

void TaxStore::openHistory(HistoryFile& history, Journal& journal) {
  struct stat tax {};
  if (::stat(hostPath_.c_str(), &tax) != 0)
    throw SystemError("cannot write", file_.name(), std::strerror(errno));
  history.open(tax);
  journal.history = history.identity();
  journal.historyLength = history.length();
}

void TaxStore::appendHistory(HistoryFile& history, const std::vector<RecordWrite>& writes,
                             const OldBytes& old) {
  const HistoryAuthor author{userName_, static_cast<long long>(::geteuid()), program_};
  const std::time_t when = clock_ ? clock_() : std::time(nullptr);
  writeHistoryBlock(when, author, writtenTables(writes, old.journal, old.records),
                    [&](std::string_view piece) { history.append(piece); });
  history.flush();
}
