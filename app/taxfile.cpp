#include "app/taxfile.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>

#include "platform/files/system_error.h"

namespace {

constexpr int kDescriptionBytes = 15;
constexpr int kMaxTableCount = 32767;
constexpr std::string_view kAddLineText = "-> Add a Table ";

// Amount k (0 to 33) lies at 15 + 8k: header amounts 0 to 3, then bracket b's LowerBound,
// BaseTax and Percent at 3b + 1 to 3b + 3.
constexpr int amountOffset(int k) { return kDescriptionBytes + 8 * k; }
constexpr int bracketOffset(int b, int field) { return amountOffset(3 * b + 1 + field); }

static_assert(std::tuple_size_v<Description> == kDescriptionBytes);
static_assert(amountOffset(0) == 15 && amountOffset(3) == 39);
static_assert(bracketOffset(1, 0) == 47 && bracketOffset(6, 2) == 183);
static_assert(bracketOffset(10, 2) == 279 && amountOffset(kAmountCount) == kRecordBytes);
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8);
static_assert(kAddLineText.size() == kDescriptionBytes);

void putAmount(RecordBytes& bytes, int k, double value) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) bytes[amountOffset(k) + i] = static_cast<std::uint8_t>(bits >> 8 * i);
}

double getAmount(const RecordBytes& bytes, int k) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= std::uint64_t{bytes[amountOffset(k) + i]} << 8 * i;
  return std::bit_cast<double>(bits);
}

}  // namespace

RecordBytes encodeRecord(const TaxTableRecord& record) {
  RecordBytes bytes{};
  std::copy(record.Description.begin(), record.Description.end(), bytes.begin());
  for (int k = 0; k < kAmountCount; ++k) putAmount(bytes, k, record.amount(k));
  return bytes;
}

TaxTableRecord decodeRecord(const RecordBytes& bytes) {
  TaxTableRecord record;
  std::copy_n(bytes.begin(), kDescriptionBytes, record.Description.begin());
  for (int k = 0; k < kAmountCount; ++k) record.amount(k) = getAmount(bytes, k);
  return record;
}

int countTables(Paytable& app) {
  long long records = app.TaxFile.lengthBytes() / kRecordBytes;
  app.TableCount = static_cast<int>(std::min<long long>(records, kMaxTableCount));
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

ListEntry makeListLine(int n, std::string_view description) {
  std::string number = " " + std::to_string(n);
  number.resize(4, ' ');
  return number + std::string(description.substr(0, kDescriptionBytes));
}

ListEntry makeListLine(int n, const Description& description) {
  return makeListLine(
      n, std::string_view(reinterpret_cast<const char*>(description.data()), description.size()));
}

ListEntry makeAddLine(int n) { return makeListLine(n, kAddLineText); }

namespace {

void setListLine(Paytable& app, int n, const Description& description) {
  if (n >= 1 && n <= kListLines) app.TableList[n] = makeListLine(n, description);
}

// Counts the tables and brings the lines in step: new records get lines from their
// descriptions, lines past the end are dropped.
void followFile(Paytable& app) {
  countTables(app);
  const int listed = std::min(app.TableCount, kListLines);
  for (int n = app.ListedCount + 1; n <= listed; ++n) setListLine(app, n, readDescription(app, n));
  for (int n = listed + 1; n <= app.ListedCount; ++n) app.TableList[n].clear();
  app.ListedCount = listed;
}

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

void buildTableList(Paytable& app) {
  app.ListedCount = 0;
  followFile(app);
}

int listLineCount(const Paytable& app) { return std::min(app.TableCount + 1, kListLines); }

int prepareTableList(Paytable& app) {
  followFile(app);
  if (app.TableCount < kListLines)
    app.TableList[app.TableCount + 1] = makeAddLine(app.TableCount + 1);
  return listLineCount(app);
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
