#include "app/taxfile.h"

#include "app/lockwait.h"
#include "app/tablelist.h"
#include "platform/files/system_error.h"

namespace {

[[noreturn]] void refuseSave(const Paytable& app, const char* why) {
  throw SystemError("cannot write", app.TaxFile.name(), why);
}

// Under the lock, from the file as it is now: a new table goes after the last whole record (over
// a torn one); an existing one only over the bytes it was read from, and never into a file that
// now ends before its place. Empty when the record was cut since it was read.
std::vector<RecordWrite> planSave(Paytable& app) {
  const long long length = app.TaxFile.lengthBytes();
  const RecordBytes bytes = encodeRecord(app.CurrentRecord);
  if (app.AddingTable) {
    app.TableNumber = static_cast<int>(length / kRecordBytes) + 1;
    return {{app.TableNumber, bytes, std::nullopt}};
  }
  const long long start = static_cast<long long>(app.TableNumber - 1) * kRecordBytes;
  if (length < start) refuseSave(app, "the file was shortened since it was opened");
  if (length < start + kRecordBytes) return {};
  return {{app.TableNumber, bytes, app.TableAsRead}};
}

// While the write waits for the file, ESC gives it up; the reads after it cannot be given up.
WriteOutcome writeSaved(Paytable& app, bool& planned) {
  struct Waiting {
    Paytable& app;
    explicit Waiting(Paytable& a) : app(a) { app.SaveWaiting = true; }
    ~Waiting() { app.SaveWaiting = false; }
  } waiting(app);
  return app.TaxFile.write([&] {
    std::vector<RecordWrite> writes = planSave(app);
    planned = !writes.empty();
    return writes;
  });
}

}  // namespace

void openTaxFile(Paytable& app, DirectoryCache* listings) {
  const std::string host = app.hostPathOf(kTaxFileName, listings);
  app.TaxFile.setLockWait(screenLockWait(app));
  app.TaxFile.recordWritesAs("screen");
  app.TaxFile.open(host, host, true, [&app] { return app.hostPathOf(kTaxFileName); });
}

void reopenTaxFile(Paytable& app) {
  app.TaxFile.close();
  openTaxFile(app);
  buildTableList(app);
  app.ListReread = true;
}

int countTables(Paytable& app) {
  app.TableCount = app.TaxFile.tableCount();
  return app.TableCount;
}

Description readDescription(Paytable& app, int n) {
  Description description{};
  app.TaxFile.read(n, 0, description);
  return description;
}

void readTable(Paytable& app, int n) {
  app.CurrentRecord = decodeRecord(app.TaxFile.readRecord(n));
}

bool loadTable(Paytable& app) {
  TaxStore::ReadLock reading(app.TaxFile);
  app.AddingTable = app.TableNumber == app.TableCount + 1;
  if (app.AddingTable)
    app.CurrentRecord = TaxTableRecord{};
  else if (app.TableNumber > app.TaxFile.tableCount())
    return false;
  else
    readTable(app, app.TableNumber);
  app.TableAsRead = encodeRecord(app.CurrentRecord);
  return true;
}

SaveResult saveTable(Paytable& app) {
  bool planned = false;
  const WriteOutcome outcome = writeSaved(app, planned);
  const int n = app.TableNumber;
  if (!outcome.written || !planned) {
    setListLine(app, n, readDescription(app, n));
    return SaveResult::ChangedElsewhere;
  }
  app.AddingTable = false;
  app.TableAsRead = encodeRecord(app.CurrentRecord);
  app.CurrentRecord.Description = readDescription(app, n);
  setListLine(app, n, app.CurrentRecord.Description);
  return SaveResult::Saved;
}
