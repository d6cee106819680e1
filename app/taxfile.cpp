#include "app/taxfile.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>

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

void buildTableList(Paytable& app) {
  countTables(app);
  for (int n = 1; n <= std::min(app.TableCount, kListLines); ++n)
    app.TableList[n] = makeListLine(n, readDescription(app, n));
}

int listLineCount(const Paytable& app) { return std::min(app.TableCount + 1, kListLines); }

int prepareTableList(Paytable& app) {
  countTables(app);
  if (app.TableCount < kListLines)
    app.TableList[app.TableCount + 1] = makeAddLine(app.TableCount + 1);
  return listLineCount(app);
}

void saveTable(Paytable& app) {
  int n = app.TableNumber;
  writeTable(app, n);
  app.CurrentRecord.Description = readDescription(app, n);
  if (n >= 1 && n <= kListLines) app.TableList[n] = makeListLine(n, app.CurrentRecord.Description);
}
