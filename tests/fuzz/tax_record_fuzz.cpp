// The tax-table file as the program reads and writes it: any bytes as a file, every table read
// into memory and written back. Nothing may change: not a NaN's payload, not a torn record at
// the end. The list lines carry each description's bytes as they stand.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "app/paytable.h"
#include "app/tablelist.h"
#include "app/taxfile.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t kMostBytes = 12 * kRecordBytes;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), std::min(size, kMostBytes));
  const std::string path = fuzz::scratchDirectory() + "/QUORBEL.TAX";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  Paytable app(fuzz::machine(), fuzz::scratchDirectory());
  app.DataPath = "C:\\";
  app.TaxFile.open(path, "C:\\QUORBEL.TAX", true);
  buildTableList(app);
  FUZZ_CHECK(app.TableCount == static_cast<int>(bytes.size() / kRecordBytes));
  for (int n = 1; n <= app.TableCount; ++n) {
    const std::string stored = bytes.substr((n - 1) * kRecordBytes, kRecordBytes);
    FUZZ_CHECK(app.TableList[n] == makeListLine(n, std::string_view(stored).substr(0, 15)));
    app.TableNumber = n;
    loadTable(app);
    const RecordBytes encoded = encodeRecord(app.CurrentRecord);
    FUZZ_CHECK(std::string(encoded.begin(), encoded.end()) == stored);
    FUZZ_CHECK(saveTable(app) == SaveResult::Saved);
  }
  FUZZ_CHECK(prepareTableList(app) == app.TableCount + 1);
  app.TaxFile.close();
  FUZZ_CHECK(readAll(path) == bytes);
  return 0;
}
