// --import: rows replace or add records under the save's lock, all checked before the first
// write; a refused CSV or a failed write leaves the file byte for byte as it was.
#include "commands/import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include "command_run.h"
#include "commands/export.h"
#include "file_faults.h"
#include "platform/files/record_file.h"
#include "platform/files/system_error.h"
#include "store/taxstore.h"
#include "tests/support/builders.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::string_literals;

// A table of the description, padded with zero bytes, whose first amounts have these bits.
RecordBytes recordWith(std::string_view description, std::vector<std::uint64_t> bits) {
  return encodeRecord(taxRecord(descriptionOf(description, 0), [&](int k) {
    return k < static_cast<int>(bits.size()) ? std::bit_cast<double>(bits[k]) : 0.0;
  }));
}

// Records no form would make: every description byte, NaNs, signed zeros, infinities,
// denormals, zeros, and random bytes throughout.
std::string hostileRecords() {
  std::string file;
  for (int first = 0; first < 256; first += 15) {
    std::string description;
    for (int i = 0; i < 15; ++i) description += static_cast<char>((first + i) & 0xFF);
    file += recordFile(
        recordWith(description,
                   {0x7FF8000000000000, 0xFFF8000000000000, 0x7FF0000000000001, 0x7FF8DEADBEEF0001,
                    0x8000000000000000, 0x7FF0000000000000, 0xFFF0000000000000, 0x0000000000000001,
                    0x800FFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF}));
  }
  file += std::string(kRecordBytes, '\0');
  file += recordFile(recordWith("TRAILING       ", {}));
  std::mt19937 random(287);
  for (int n = 0; n < 40; ++n)
    for (int i = 0; i < kRecordBytes; ++i) file += static_cast<char>(random() & 0xFF);
  return file;
}

class ImportTest : public ::testing::Test {
 protected:
  std::string taxPath() const { return dir / "QUORBEL.TAX"; }
  std::string taxBytes() const { return readFile(taxPath()); }

  std::string exportOf(const std::string& fileBytes) {
    writeFile(dir / "source/QUORBEL.TAX", fileBytes);
    CommandResult result = runPaytable({"--export", dir / "source/"});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  }
  // The tables of the CSV into QUORBEL.TAX, with the given system calls.
  void import(const std::string& csv, FileCalls calls = systemFileCalls()) {
    TaxStore file;
    file.useCalls(forFile("QUORBEL.TAX", std::move(calls)));
    file.open(taxPath(), "QUORBEL.TAX", true);
    importTables(file, readTablesCsv(csv));
  }

  TempDir dir;
};

TEST_F(ImportTest, ExportThenImportIntoAnEmptyFileGivesBackEveryByte) {
  const std::string original = hostileRecords();
  writeFile(taxPath(), "");
  import(exportOf(original));
  EXPECT_EQ(taxBytes(), original);
}

TEST_F(ImportTest, OneChangedCellChangesOnlyItsEightBytes) {
  std::string original;
  for (int n = 1; n <= 3; ++n)
    original += recordFile(recordWith("0" + std::to_string(n) + " SINGLE", {0x40B0000000000000}));
  writeFile(taxPath(), original);
  std::string csv = exportOf(original);
  // Row 3's field1 (4096) becomes 4097.
  const std::size_t row3 = csv.find("\r\n3,");
  const std::size_t cell = csv.find(",4096,", row3);
  csv.replace(cell, 6, ",4097,");
  import(csv);
  const std::string now = taxBytes();
  ASSERT_EQ(now.size(), original.size());
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < now.size(); ++i)
    if (now[i] != original[i]) changed.push_back(i);
  ASSERT_FALSE(changed.empty());
  EXPECT_GE(changed.front(), 2u * kRecordBytes + 15);
  EXPECT_LT(changed.back(), 2u * kRecordBytes + 23);
}

TEST_F(ImportTest, RowsReplaceTheirRecordsAndAddAtTheEndInOrder) {
  const std::string original =
      recordFile(recordWith("ONE", {})) + recordFile(recordWith("TWO", {})) + "a torn record";
  writeFile(taxPath(), original);
  const std::string csv = csvHeader() + "\r\n" + csvRow(3, recordWith("THREE", {})) +
                          csvRow(1, recordWith("FIRST", {})) + csvRow(4, recordWith("FOUR", {}));
  import(csv);
  EXPECT_EQ(taxBytes(), recordFile(recordWith("FIRST", {})) + recordFile(recordWith("TWO", {})) +
                            recordFile(recordWith("THREE", {})) +
                            recordFile(recordWith("FOUR", {})));
}

TEST_F(ImportTest, ANumberPastTheNextFreeOneWritesNothing) {
  const std::string original =
      recordFile(recordWith("ONE", {})) + recordFile(recordWith("TWO", {}));
  writeFile(taxPath(), original);
  const std::string csv = csvHeader() + "\r\n" + csvRow(1, recordWith("NEW ONE", {})) +
                          csvRow(3, recordWith("THREE", {})) + csvRow(5, recordWith("FIVE", {}));
  try {
    import(csv);
    FAIL() << "imported";
  } catch (const CsvError& error) {
    EXPECT_EQ(error.line, 4);
    EXPECT_STREQ(error.what(), "table 5 is further on than 4, the next free number");
  }
  EXPECT_EQ(taxBytes(), original);
}

TEST_F(ImportTest, TheLastTableAFileCanHoldIsReplaced) {
  writeFile(taxPath(), "");
  ASSERT_EQ(::truncate(taxPath().c_str(), 32767LL * kRecordBytes), 0);
  import(csvHeader() + "\r\n" + csvRow(32767, recordWith("LAST", {1})));
  const std::string now = taxBytes();
  ASSERT_EQ(now.size(), 32767u * kRecordBytes);
  EXPECT_EQ(now.substr(32766u * kRecordBytes), recordFile(recordWith("LAST", {1})));
  EXPECT_EQ(now.find_first_not_of('\0'), 32766u * kRecordBytes);
}

struct WriteFault {
  const char* what;
  DiskAnswers disk;
  int error;
};

void PrintTo(const WriteFault& c, std::ostream* out) { *out << c.what; }

// Rows 1 and 2 replace records, 5 and 6 are added over a torn end; a write or the flush fails.
const WriteFault kWriteFaults[] = {
    {"second write fails", {{kRecordBytes, -EIO}, {}}, EIO},
    {"an added record is cut short", {{kRecordBytes, kRecordBytes, 100, -ENOSPC}, {}}, ENOSPC},
    {"the flush after the writes fails", {{}, {-EIO}}, EIO},
};

class ImportFaultTest : public ImportTest, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(ImportFaultTest, PutsBackWhatWasWrittenAndTheLength) {
  std::string original;
  for (int n = 1; n <= 4; ++n) original += recordFile(recordWith("TABLE " + std::to_string(n), {}));
  original += "torn end";
  writeFile(taxPath(), original);
  std::string csv = csvHeader() + "\r\n";
  for (int n : {1, 2, 5, 6}) csv += csvRow(n, recordWith("NEW " + std::to_string(n), {7}));
  try {
    import(csv, answeringCalls(GetParam().disk));
    FAIL() << "imported";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.action, "cannot write");
    EXPECT_EQ(error.reason, std::strerror(GetParam().error));
  }
  EXPECT_EQ(taxBytes(), original);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportFaultTest, ::testing::ValuesIn(kWriteFaults),
                         [](const auto& info) {
                           std::string name = info.param.what;
                           std::erase_if(name, [](char c) {
                             return !std::isalnum(static_cast<unsigned char>(c));
                           });
                           return name;
                         });

TEST_F(ImportTest, APutBackThatFailsIsSaidAndTheNextOpenDoesIt) {
  const std::string original =
      recordFile(recordWith("ONE", {})) + recordFile(recordWith("TWO", {}));
  writeFile(taxPath(), original);
  const std::string csv =
      csvHeader() + "\r\n" + csvRow(1, recordWith("A", {})) + csvRow(2, recordWith("B", {}));
  try {
    // Table 1 is written, table 2 fails, and so does every write that would put them back.
    import(csv, answeringCalls({{kRecordBytes, -EIO, -EIO, -EIO}, {}}));
    FAIL() << "imported";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.reason, std::strerror(EIO) +
                                "; the tables written before could not all be put back ("s +
                                std::strerror(EIO) +
                                "); QUORBEL.JNL undoes them when paytable next opens the file");
  }
  EXPECT_NE(taxBytes(), original);
  TaxStore next;
  next.open(taxPath(), "QUORBEL.TAX", false);
  EXPECT_EQ(next.takeNotices(),
            std::vector<std::string>{"an interrupted write of 2 tables to QUORBEL.TAX was undone"});
  EXPECT_EQ(taxBytes(), original);
  EXPECT_FALSE(std::filesystem::exists(dir / "QUORBEL.JNL"));
}

TEST_F(ImportTest, WaitsWhileAnotherWriterHoldsTheLock) {
  const std::string original = recordFile(recordWith("ONE", {}));
  writeFile(taxPath(), original);
  RecordFile other;
  other.open(taxPath(), "QUORBEL.TAX", kRecordBytes, true);
  ASSERT_TRUE(other.tryLock(F_WRLCK));

  std::atomic<bool> done = false;
  std::thread importer([&] {
    import(csvHeader() + "\r\n" + csvRow(1, recordWith("CHANGED", {})));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done);
  EXPECT_EQ(taxBytes(), original);
  other.unlock();
  importer.join();
  EXPECT_EQ(taxBytes(), recordFile(recordWith("CHANGED", {})));
}

}  // namespace
