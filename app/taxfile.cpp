#include "app/taxfile.h"

#include "app/tablelist.h"
#include "platform/files/system_error.h"

namespace {

[[noreturn]] void refuseSave(const Paytable& app, const char* why) {
  throw SystemError("cannot write", app.TaxFile.name(), why);
}

// Under the lock: the record on disk is still the one read when the table was opened. A file
// that now ends before the record's place is never padded.
bool unchangedSinceRead(Paytable& app) {
  const long long start = static_cast<long long>(app.TableNumber - 1) * kRecordBytes;
  const long long length = app.TaxFile.lengthBytes();
  if (length < start) refuseSave(app, "the file was shortened since it was opened");
  if (length < start + kRecordBytes) return false;
  RecordBytes onDisk{};
  app.TaxFile.read(app.TableNumber, 0, onDisk);
  return onDisk == app.TableAsRead;
}

}  // namespace

int countTables(Paytable& app) {
  app.TableCount = tableCountOf(app.TaxFile.lengthBytes());
  return app.TableCount;
}

Description readDescription(const Paytable& app, int n) {
  Description description{};
  app.TaxFile.read(n, 0, description);
  return description;
}

void readTable(Paytable& app, int n) {
  RecordBytes bytes{};
  app.TaxFile.read(n, 0, bytes);
  app.CurrentRecord = decodeRecord(bytes);
}

void loadTable(Paytable& app) {
  app.AddingTable = app.TableNumber == app.TableCount + 1;
  if (app.AddingTable)
    app.CurrentRecord = TaxTableRecord{};
  else
    readTable(app, app.TableNumber);
  app.TableAsRead = encodeRecord(app.CurrentRecord);
}

void writeTable(Paytable& app, int n) {
  RecordBytes bytes = encodeRecord(app.CurrentRecord);
  app.TaxFile.write(n, bytes);
}

SaveResult saveTable(Paytable& app) {
  RecordLock lock = app.TaxFile.lockExclusive();
  if (!app.TaxFile.isNamedBy(app.hostPathOf(kTaxFileName)))
    refuseSave(app, "the file was replaced or removed since it was opened");
  if (app.AddingTable) {
    // After the last whole record as the file is now, over a torn one if it ends in one.
    app.TableNumber = static_cast<int>(app.TaxFile.lengthBytes() / kRecordBytes) + 1;
  } else if (!unchangedSinceRead(app)) {
    setListLine(app, app.TableNumber, readDescription(app, app.TableNumber));
    return SaveResult::ChangedElsewhere;
  }
  const int n = app.TableNumber;
  writeTable(app, n);
  app.AddingTable = false;
  app.TableAsRead = encodeRecord(app.CurrentRecord);
  app.CurrentRecord.Description = readDescription(app, n);
  setListLine(app, n, app.CurrentRecord.Description);
  return SaveResult::Saved;
}
