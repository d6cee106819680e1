/*
 * Rebuilds the tables of an earlier time by undoing later writes of the history on the records as
 * they are now, and writes them as CSV. Records and history are taken together under one lock;
 * replay, checks and output follow once it is released. The whole text is built before its first
 * byte goes out, so a refusal by tablesAsOf leaves standard output empty.
 */
#include "commands/export_as_of.h"

#include <optional>

#include "commands/as_of_time.h"
#include "commands/csv.h"
#include "commands/file_tables.h"
#include "commands/fingerprint.h"
#include "commands/history_replay.h"
#include "commands/table_name.h"
#include "store/taxstore.h"

namespace {

// The row of the table as it was, with the sum of the table as it is.
void appendRowAsOf(std::string& text, int table, const RecordBytes& then, const RecordBytes& now) {
  // Asked for without a sum, since appendCsvRow would take it from the old bytes; the sum of the
  // present record goes into that column instead.
  appendCsvRow(text, table, then, false);
  text.erase(text.size() - 2);  // its CR LF
  text += "," + sumText(tableFingerprint(table, decodeRecord(now))) + "\r\n";
}

HistoryReplay::AsOf tablesAsOf(const HistorySnapshot& history, std::time_t asOf,
                               std::string_view time, const std::vector<RecordBytes>& now) {
  if (!history.distrust().empty())
    throw CommandError(history.name() + ": " + history.distrust() + "; --as-of does not trust it");
  // The replay must have seen the whole history before its damage count and first write mean
  // anything, and both are checked before any write is undone.
  HistoryReplay replay(asOf);
  history.read(replay.visitor());
  if (replay.damageCount() > 0)
    throw CommandError(history.name() + ":" + replay.firstDamage() +
                       "; --as-of undoes no writes of a damaged history");
  if (replay.firstIsLater())
    throw CommandError("--as-of: the history begins with a write at " +
                       localTimeText(*replay.firstWrite()) + ", after " + std::string(time) +
                       "; what the tables held before it is not known");
  HistoryReplay::AsOf then = replay.tablesAsOf(now);
  if (!then.unknown.empty())
    throw CommandError("--as-of: another program wrote " + tableNames(then.unknown, now) +
                       " after the history's writes; what " +
                       (then.unknown.size() == 1 ? "it" : "they") + " held at " +
                       std::string(time) + " is not known");
  return then;
}

}  // namespace

int runExportAsOf(std::string_view time, std::string_view dir, const CommandIo& io) {
  const std::time_t asOf = asOfTime(time);
  TaxStore file;
  openCommandTaxFile(file, dir, io, false);
  std::vector<RecordBytes> now;
  std::optional<HistorySnapshot> history;
  FileShape shape;
  {
    // One lock spans both reads: a save between them could leave the history with a write that the
    // records lack, or the other way round. The block ends before the replay, so other programs
    // wait no longer than the reading takes.
    TaxStore::ReadLock reading(file);
    shape = forEachRecord(file, [&](int, const RecordBytes& bytes) { now.push_back(bytes); });
    history.emplace(file);
  }
  const HistoryReplay::AsOf then = tablesAsOf(*history, asOf, time, now);
  std::string text = csvHeader() + "\r\n";
  for (std::size_t i = 0; i < then.tables.size(); ++i)
    appendRowAsOf(text, static_cast<int>(i + 1), then.tables[i], now[i]);
  writeOut(io, text);
  flushOut(io);
  // Numbers in then.added are looked up in the present records, since these tables have no earlier
  // state to take a name from.
  for (int n : then.added)
    report(io, tableNames({n}, now) + ": added after " + std::string(time) +
                   "; not exported (an import removes no table)");
  if (auto stray = strayBytesFinding(shape, file.name())) report(io, *stray + "; not exported");
  return 0;
}
