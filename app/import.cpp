#include "app/import.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files/record_file.h"
#include "platform/files/system_error.h"
#include "platform/text/printable.h"

namespace {

// A run of consecutive records, written with one call, and what their places hold now.
struct PlannedWrite {
  int first = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> before;
  int end() const { return first + static_cast<int>(bytes.size() / kRecordBytes); }
};

// An interrupt or a hang-up while the records are written takes effect once they are all
// written or all put back, never half way.
class EndSignalsHeld {
 public:
  EndSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;
  ~EndSignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

// Every table's number must be one the file holds or the next free one, as the rows add them.
void checkNumbers(const std::vector<CsvTable>& tables, int count) {
  for (const CsvTable& t : tables) {
    if (t.table > count + 1)
      throw CsvError(t.line, "table " + std::to_string(t.table) + " is further on than " +
                                 std::to_string(count + 1) + ", the next free number");
    if (t.table == count + 1) ++count;
  }
}

// The records that change, with what they hold now, in runs of consecutive records; an added
// one is always written, over nothing or over a torn end that the put-back restores by the
// file's length.
std::vector<PlannedWrite> plan(const RecordFile& file, const std::vector<CsvTable>& tables,
                               int count) {
  std::vector<PlannedWrite> writes;
  for (const CsvTable& t : tables) {
    RecordBytes before{};
    if (t.table <= count + 1) file.read(t.table, 0, before);  // past that, nothing at all
    if (before == t.bytes && t.table <= count) continue;
    if (writes.empty() || writes.back().end() != t.table) writes.push_back({t.table, {}, {}});
    PlannedWrite& run = writes.back();
    run.bytes.insert(run.bytes.end(), t.bytes.begin(), t.bytes.end());
    run.before.insert(run.before.end(), before.begin(), before.end());
  }
  return writes;
}

// Best effort: the import has failed already, and that failure is what the operator is told.
void putBack(RecordFile& file, const std::vector<PlannedWrite>& writes, std::size_t written,
             long long lengthBefore, const SystemError& failure) {
  std::string trouble;
  while (written > 0) {
    const PlannedWrite& w = writes[--written];
    try {
      file.write(w.first, w.before, false);
    } catch (const SystemError& error) {
      trouble = error.reason;
    }
  }
  try {
    file.shrinkTo(lengthBefore);
    file.flush();
  } catch (const SystemError& error) {
    trouble = error.reason;
  }
  if (trouble.empty()) throw failure;
  throw SystemError(
      failure.action, failure.file,
      failure.reason + "; the tables written before could not all be put back (" + trouble + ")");
}

std::string readAll(int fd, const std::string& name) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SystemError("cannot read", name, std::strerror(errno));
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string readCsv(std::string_view csvFile, const std::string& name, const CommandIo& io) {
  if (csvFile == "-") return readAll(fileno(io.in), name);
  const int fd = ::open(std::string(csvFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw SystemError("cannot open", name, std::strerror(errno));
  try {
    std::string text = readAll(fd, name);
    ::close(fd);
    return text;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

CommandError csvRefused(const std::string& name, const CsvError& error) {
  return CommandError(name + ":" + std::to_string(error.line) + ": " + error.what());
}

}  // namespace

void importTables(RecordFile& file, const std::vector<CsvTable>& tables) {
  RecordLock lock = file.lockExclusive();
  const long long lengthBefore = file.lengthBytes();
  const int count = commandTableCount(file);
  checkNumbers(tables, count);
  const std::vector<PlannedWrite> writes = plan(file, tables, count);
  EndSignalsHeld held;
  std::size_t written = 0;
  // One flush for them all: nothing counts as imported before every record is on the disk,
  // and thousands of records do not wait for a flush each.
  try {
    for (; written < writes.size(); ++written)
      file.write(writes[written].first, writes[written].bytes, false);
    file.flush();
  } catch (const SystemError& failure) {
    // The run that failed too: the file's own put-back of it says nothing when it fails.
    putBack(file, writes, std::min(written + 1, writes.size()), lengthBefore, failure);
  }
}

int runImport(std::string_view csvFile, std::string_view dir, const CommandIo& io) {
  const std::string name = csvFile == "-" ? "standard input" : printableName(csvFile);
  std::vector<CsvTable> tables;
  try {
    tables = readTablesCsv(readCsv(csvFile, name, io));
  } catch (const CsvError& error) {
    throw csvRefused(name, error);
  }
  RecordFile file;
  openCommandTaxFile(file, dir, io, true);
  try {
    importTables(file, tables);
  } catch (const CsvError& error) {
    throw csvRefused(name, error);
  }
  return 0;
}
