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
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "command_run.h"
#include "commands/export.h"
#include "file_faults.h"
#include "platform/files/record_file.h"
#include "platform/files/system_error.h"
#include "store/csv_fields.h"
#include "store/taxstore.h"
#include "tests/support/builders.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::string_literals;

// A table of the description, padded with zero bytes, whose first amounts have these bits.
RecordBytes recordWith(std::string_view description, std::vector<std::uint64_t> bits) {
  // Slots past the end of `bits` get 0.0, so `{}` gives a table of zero amounts. The amounts come
  // in as bit patterns because std::bit_cast keeps a NaN's payload and the sign of a zero exactly.
  return encodeRecord(taxRecord(descriptionOf(description, 0), [&](int k) {
    return k < static_cast<int>(bits.size()) ? std::bit_cast<double>(bits[k]) : 0.0;
  }));
}

// Records no form would make: every description byte, NaNs, signed zeros, infinities,
// denormals, zeros, and random bytes throughout.
std::string hostileRecords() {
  std::string file;
  // 256 values in steps of 15 make 18 records: the first starts at byte 0, the last at 255. That
  // last one runs over the top, and `& 0xFF` wraps it round to 0 to 13, so each byte value stands
  // in some description.
  for (int first = 0; first < 256; first += 15) {
    std::string description;
    for (int i = 0; i < 15; ++i) description += static_cast<char>((first + i) & 0xFF);
    // In order: a quiet NaN, a negative one, a signalling one and one with a payload, then -0,
    // both infinities, the smallest denormal, the largest negative denormal and the largest finite
    // double.
    file += recordFile(
        recordWith(description,
                   {0x7FF8000000000000, 0xFFF8000000000000, 0x7FF0000000000001, 0x7FF8DEADBEEF0001,
                    0x8000000000000000, 0x7FF0000000000000, 0xFFF0000000000000, 0x0000000000000001,
                    0x800FFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF}));
  }
  file += std::string(kRecordBytes, '\0');
  // Eight letters and seven blanks fill all 15 description bytes, so the blanks here are stored
  // data that must survive the round trip.
  file += recordFile(recordWith("TRAILING       ", {}));
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(287);
  for (int n = 0; n < 40; ++n)
    for (int i = 0; i < kRecordBytes; ++i) file += static_cast<char>(random() & 0xFF);
  return file;
}

class ImportTest : public ::testing::Test {
 protected:
  std::string taxPath() const { return dir / "QUORBEL.TAX"; }
  std::string taxBytes() const { return readFile(taxPath()); }

  // Gives the CSV that --export prints for these bytes. They are put in a `source` directory of
  // their own, so the file at taxPath(), which the test imports into, is left alone.
  std::string exportOf(const std::string& fileBytes) {
    writeFile(dir / "source/QUORBEL.TAX", fileBytes);
    CommandResult result = runPaytable({"--export", dir / "source/"});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  }
  // The tables of the CSV into QUORBEL.TAX, with the given system calls.
  void import(const std::string& csv, FileCalls calls = systemFileCalls()) {
    // Calls importTables directly instead of going through runPaytable, so a CsvError or
    // SystemError reaches the test as an exception and its members can be checked. The calls are
    // put in place before the open.
    TaxStore file;
    file.useCalls(forFile("QUORBEL.TAX", std::move(calls)));
    file.open(taxPath(), "QUORBEL.TAX", true);
    // The CSV is parsed while the argument is evaluated, so one that cannot be read throws before
    // importTables is entered.
    importTables(file, readTablesCsv(csv));
  }

  TempDir dir;
};

TEST_F(ImportTest, ExportThenImportIntoAnEmptyFileGivesBackEveryByte) {
  const std::string original = hostileRecords();
  // The file exists but holds no record, so the import has to add each row, from table 1 on.
  writeFile(taxPath(), "");
  import(exportOf(original));
  EXPECT_EQ(taxBytes(), original);
}

TEST_F(ImportTest, OneChangedCellChangesOnlyItsEightBytes) {
  std::string original;
  // 0x40B0000000000000 is 4096. All three tables hold it, so a write to the wrong record would
  // show.
  for (int n = 1; n <= 3; ++n)
    original += recordFile(recordWith("0" + std::to_string(n) + " SINGLE", {0x40B0000000000000}));
  writeFile(taxPath(), original);
  std::string csv = exportOf(original);
  // Row 3's field1 (4096) becomes 4097.
  const std::size_t row3 = csv.find("\r\n3,");
  // The search starts at row 3, because rows 1 and 2 hold the same ",4096,". The commas on both
  // sides keep it from matching part of a longer number.
  const std::size_t cell = csv.find(",4096,", row3);
  csv.replace(cell, 6, ",4097,");
  import(csv);
  const std::string now = taxBytes();
  ASSERT_EQ(now.size(), original.size());
  // 4096 and 4097 differ in a single bit of the double (0x40B0000000000000 against
  // 0x40B0010000000000). So the test asks that the differing bytes lie within the cell, not that
  // all eight differ.
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < now.size(); ++i)
    if (now[i] != original[i]) changed.push_back(i);
  // Has to stop the test when nothing changed, since front() and back() of an empty vector are
  // undefined.
  ASSERT_FALSE(changed.empty());
  // Table 3 starts at 2 * kRecordBytes; its description takes bytes 0 to 14 and field1 bytes 15 to
  // 22.
  EXPECT_GE(changed.front(), 2u * kRecordBytes + 15);
  EXPECT_LT(changed.back(), 2u * kRecordBytes + 23);
}

TEST_F(ImportTest, RowsReplaceTheirRecordsAndAddAtTheEndInOrder) {
  const std::string original =
      recordFile(recordWith("ONE", {})) + recordFile(recordWith("TWO", {})) + "a torn record";
  writeFile(taxPath(), original);
  // The rows stand out of order on purpose: 3, 1, 4. Two whole records are stored, so 3 is the
  // next free number, and once it is taken 4 is. The thirteen bytes of the torn end do not count
  // as a table, and table 3 is written over them.
  const std::string csv = csvHeader(false) + "\r\n" + csvRow(3, recordWith("THREE", {}), false) +
                          csvRow(1, recordWith("FIRST", {}), false) +
                          csvRow(4, recordWith("FOUR", {}), false);
  import(csv);
  EXPECT_EQ(taxBytes(), recordFile(recordWith("FIRST", {})) + recordFile(recordWith("TWO", {})) +
                            recordFile(recordWith("THREE", {})) +
                            recordFile(recordWith("FOUR", {})));
}

TEST_F(ImportTest, ANumberPastTheNextFreeOneWritesNothing) {
  const std::string original =
      recordFile(recordWith("ONE", {})) + recordFile(recordWith("TWO", {}));
  writeFile(taxPath(), original);
  // Row 1 would replace a record and row 3 would add one, both allowed. Only then does 5 skip the
  // next free number, 4. The unchanged file at the end shows that the good rows before the bad one
  // were not written either.
  const std::string csv = csvHeader(false) + "\r\n" + csvRow(1, recordWith("NEW ONE", {}), false) +
                          csvRow(3, recordWith("THREE", {}), false) +
                          csvRow(5, recordWith("FIVE", {}), false);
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
  // truncate() lengthens the file with zero bytes but does not create it, hence the empty file
  // written first. The LL makes the product 64 bits wide before it is passed as a length.
  ASSERT_EQ(::truncate(taxPath().c_str(), 32767LL * kRecordBytes), 0);
  import(csvHeader(false) + "\r\n" +
         csvRow(32767, recordWith("01 ALL LAST", {0x3FF0000000000000}), false));
  const std::string now = taxBytes();
  ASSERT_EQ(now.size(), 32767u * kRecordBytes);
  EXPECT_EQ(now.substr(32766u * kRecordBytes),
            recordFile(recordWith("01 ALL LAST", {0x3FF0000000000000})));
  // The first byte that is not zero is the "0" that opens the last table's description, so the
  // 32766 records before it are still all zeros.
  EXPECT_EQ(now.find_first_not_of('\0'), 32766u * kRecordBytes);
}

struct WriteFault {
  const char* what;
  // Two lists of answers, the first for the writes and the second for the flushes. A positive
  // answer is the number of bytes written, a negative one an errno value. Calls past the end of a
  // list have to go through, or the put-back in ImportFaultTest could not succeed.
  DiskAnswers disk;
  // The errno whose text the SystemError must carry as its reason.
  int error;
};

// GoogleTest finds this overload through the argument's namespace; without it a failing case would
// be printed as the raw bytes of the struct.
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
  // Eight bytes past the last whole record. Table 5 is written over them, so a put-back that
  // merely cut the file to four records would lose them and fail the comparison.
  original += "torn end";
  writeFile(taxPath(), original);
  std::string csv = csvHeader(false) + "\r\n";
  // The bit pattern 7 is a tiny denormal, so the first amount differs from the stored zero as well
  // as the description. In the case cut short, tables 1 and 2 are written whole and table 5 gets
  // 100 bytes before ENOSPC.
  for (int n : {1, 2, 5, 6}) csv += csvRow(n, recordWith("NEW " + std::to_string(n), {7}), false);
  try {
    import(csv, answeringCalls(GetParam().disk));
    FAIL() << "imported";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.action, "cannot write");
    EXPECT_EQ(error.reason, std::strerror(GetParam().error));
  }
  EXPECT_EQ(taxBytes(), original);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportFaultTest, ::testing::ValuesIn(kWriteFaults), CaseName());

TEST_F(ImportTest, APutBackThatFailsIsSaidAndTheNextOpenDoesIt) {
  const std::string original =
      recordFile(recordWith("ONE", {})) + recordFile(recordWith("TWO", {}));
  writeFile(taxPath(), original);
  const std::string csv = csvHeader(false) + "\r\n" + csvRow(1, recordWith("A", {}), false) +
                          csvRow(2, recordWith("B", {}), false);
  try {
    // Table 1 is written, table 2 fails, and so does every write that would put them back.
    import(csv, answeringCalls({{kRecordBytes, -EIO, -EIO, -EIO}, {}}));
    FAIL() << "imported";
  } catch (const SystemError& error) {
    // The reason names two errors: the one that stopped the import, then the one that stopped the
    // put-back. Both are EIO here.
    EXPECT_EQ(error.reason, std::strerror(EIO) +
                                "; the tables written before could not all be put back ("s +
                                std::strerror(EIO) + "); " + dir / "QUORBEL.JNL" +
                                " undoes them when paytable next opens the file");
  }
  // Table 1 still reads "A" in place of "ONE". This shows that the put-back did fail, so the
  // recovery below has something to undo.
  EXPECT_NE(taxBytes(), original);
  TaxStore next;
  // This store has no failing calls set. The last argument is false, where import() passes true,
  // and the interrupted write is undone all the same.
  next.open(taxPath(), "QUORBEL.TAX", false);
  // The notice counts both tables of the interrupted write, though just the first of them reached
  // the file.
  EXPECT_EQ(next.takeNotices(),
            std::vector<std::string>{"an interrupted write of 2 tables to QUORBEL.TAX was undone"});
  EXPECT_EQ(taxBytes(), original);
  // The journal has to go once it is undone, or a later open would put the old tables back over
  // newer ones.
  EXPECT_FALSE(std::filesystem::exists(dir / "QUORBEL.JNL"));
}

TEST_F(ImportTest, WaitsWhileAnotherWriterHoldsTheLock) {
  const std::string original = recordFile(recordWith("ONE", {}));
  writeFile(taxPath(), original);
  RecordFile other;
  other.open(taxPath(), "QUORBEL.TAX", kRecordBytes, true);
  // Lock holder and importer share one process. Classic fcntl locks belong to the process and
  // would not keep the other thread out, so this test needs a lock that belongs to the open file.
  ASSERT_TRUE(other.tryLock(F_WRLCK));

  // Atomic because the importer thread sets it while this thread reads it.
  std::atomic<bool> done = false;
  std::thread importer([&] {
    import(csvHeader(false) + "\r\n" + csvRow(1, recordWith("CHANGED", {}), false));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // EXPECT and not ASSERT while the thread runs: an early return would destroy a joinable
  // std::thread, which ends the whole test program.
  EXPECT_FALSE(done);
  EXPECT_EQ(taxBytes(), original);
  // The unlock has to come before the join, since join() waits for the importer and the importer
  // waits for the lock.
  other.unlock();
  importer.join();
  EXPECT_EQ(taxBytes(), recordFile(recordWith("CHANGED", {})));
}

}  // namespace

namespace {

// The rows of a CSV, each split at its commas (no field of these tables holds one).
std::vector<std::vector<std::string>> rowsOf(const std::string& csv) {
  // The header becomes rows[0], so in an export that starts at table 1 the row of table n is
  // rows[n]. Quotes stay part of their field, so csvOf() can write the rows back unchanged.
  std::vector<std::vector<std::string>> rows;
  for (std::size_t at = 0; at < csv.size();) {
    // Each row, the last included, must end in CR LF. With no further line end, `end` would be
    // npos, and `end + 2` would wrap round to the start of the text.
    const std::size_t end = csv.find("\r\n", at);
    std::vector<std::string> fields;
    for (std::size_t from = at;;) {
      const std::size_t comma = csv.find(',', from);
      // A comma beyond `end` belongs to a later row, so what is left up to `end` is the last
      // field. It may be empty: "2,X,\r\n" gives "2", "X" and "".
      if (comma == std::string::npos || comma > end) {
        fields.push_back(csv.substr(from, end - from));
        break;
      }
      fields.push_back(csv.substr(from, comma - from));
      from = comma + 1;
    }
    rows.push_back(fields);
    at = end + 2;
  }
  return rows;
}

// The inverse of rowsOf(). Fields are joined as they stand, so a text that needs quotes must bring
// them along.
std::string csvOf(const std::vector<std::vector<std::string>>& rows) {
  std::string csv;
  for (const auto& fields : rows) {
    for (std::size_t i = 0; i < fields.size(); ++i) csv += (i ? "," : "") + fields[i];
    csv += "\r\n";
  }
  return csv;
}

// The CSV as a spreadsheet that keeps 15 significant digits saves it: every amount printed with
// 15 digits, and bracket 1's lower bound typed as 0.01.
std::string asFifteenDigits(const std::string& csv) {
  auto rows = rowsOf(csv);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    // Column 0 is the table number and column 1 the description; the amounts start at column 2.
    // The sum after them is left as exported, although the amounts it was taken from are now
    // printed differently.
    for (std::size_t c = 2; c < 2 + kAmountCount; ++c) {
      char text[40];
      // 0.30000000000000004 comes out as "0.3". Each amount cell must be one that amountFromText()
      // can read, as its result is used without a test.
      std::snprintf(text, sizeof text, "%.15g", *amountFromText(rows[r][c]));
      rows[r][c] = text;
    }
    // Columns 2 to 5 are the four header amounts, so column 6 is bracket 1's lower bound. It is
    // set after the loop, which has just printed it with 15 digits.
    rows[r][6] = "0.01";
  }
  return csvOf(rows);
}

// Tables that pass the check, with amounts of more than 15 digits: 0.1 + 0.2, a third.
std::string longTailTables() {
  std::string file;
  for (int n = 1; n <= 4; ++n) {
    TaxTableRecord r = taxRecord("0" + std::to_string(n) + " SINGLE");
    r.HeaderAmount1 = 0.1 + 0.2;
    r.HeaderAmount2 = 1.0 / 3 * n;
    r.HeaderAmount3 = -0.0;
    // The brackets have to agree with each other for --check to pass. 3000 at 10/3 percent is 100,
    // the second bracket's tax; 3000 more at 12.345678901234567 percent adds about 370.37, which
    // gives the third about 470.37.
    r.Brackets[0] = {kFirstLowerBound, 0, 10.0 / 3};
    r.Brackets[1] = {3000, 100, 12.345678901234567};
    r.Brackets[2] = {6000.000000000001, 100 + 3000 * 12.345678901234567 / 100, 20};
    file += recordFile(r);
  }
  return file;
}

// Tables count from 1, so table 2 starts at byte kRecordBytes. The file must hold n whole records,
// since the copy does not check its length.
RecordBytes recordBytesOf(const std::string& file, int n) {
  RecordBytes bytes{};
  std::copy_n(file.begin() + (n - 1) * kRecordBytes, kRecordBytes, bytes.begin());
  return bytes;
}

// These tests go through runPaytable, so they see the exit status and the messages. Their CSVs
// mostly come from a real --export, with the sum column by which an import tells whether a table
// was saved since.
class SharedImportTest : public ImportTest {
 protected:
  SharedImportTest() { writeFile(taxPath(), longTailTables()); }
  CommandResult run(const std::vector<std::string>& words) {
    std::vector<std::string> all = words;
    // The directory goes last, after the options and the CSV's path.
    all.push_back(dir.path().string() + "/");
    return runPaytable(all);
  }
  std::string exported() { return run({"--export"}).out; }
  // Another operator saves table n on the screen, as the form writes it.
  void otherSave(int n, double headerAmount4) {
    TaxStore other;
    other.open(taxPath(), "QUORBEL.TAX", true);
    RecordBytes bytes = other.readRecord(n);
    TaxTableRecord record = decodeRecord(bytes);
    // HeaderAmount4 is column 5 of the CSV, which no test sets by hand, so a 777 found there can
    // only come from this save.
    record.HeaderAmount4 = headerAmount4;
    other.write([&] { return std::vector<RecordWrite>{{n, encodeRecord(record), bytes}}; });
  }
  // The CSV with cell `column` of table n's row replaced.
  static std::string withCell(const std::string& csv, int n, int column, const std::string& text) {
    // rows[n] is table n only while the CSV lists the tables from 1 without a gap. A description
    // has to be passed with its quotes.
    auto rows = rowsOf(csv);
    rows[n][column] = text;
    return csvOf(rows);
  }
  std::string importFile(const std::string& csv) {
    // The path is the same each time and the file is written anew. Calling this again with the
    // same CSV to build an expected message is therefore harmless.
    writeFile(dir / "tables.csv", csv);
    return dir / "tables.csv";
  }
};

TEST_F(SharedImportTest, AFifteenDigitSpreadsheetChangesNoByteAndTheCheckPasses) {
  const std::string original = taxBytes();
  // The tables must pass before the import, or the same check after it would prove nothing.
  ASSERT_EQ(run({"--check"}).status, 0) << run({"--check"}).out;
  const std::string sheet = asFifteenDigits(exported());
  // Makes sure the sheet really lost digits; with 0.30000000000000004 still in it the test would
  // prove nothing.
  ASSERT_NE(sheet.find(",0.3,"), std::string::npos);
  CommandResult result = run({"--import", importFile(sheet)});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "paytable: 0 tables changed, 0 added, 4 unchanged\n");
  EXPECT_EQ(taxBytes(), original);
  EXPECT_EQ(run({"--check"}).status, 0);

  // A cell changed in the sheet changes its 8 bytes and no other.
  result = run({"--import", importFile(withCell(sheet, 2, 9, "5000"))});
  EXPECT_EQ(result.err, "paytable: 1 table changed, 0 added, 3 unchanged\n");
  const std::string now = taxBytes();
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < now.size(); ++i)
    if (now[i] != original[i]) changed.push_back(i);
  ASSERT_FALSE(changed.empty());
  EXPECT_GE(changed.front(), kRecordBytes + 15 + 8 * 7u);
  EXPECT_LT(changed.back(), kRecordBytes + 15 + 8 * 8u);
}

TEST_F(SharedImportTest, WhatASpreadsheetCannotHaveMeantKeepsTheStoredBytes) {
  // A stored NaN of another payload, -0 and an infinity against what a sheet writes for them.
  TaxTableRecord r = decodeRecord(RecordBytes{});
  r.HeaderAmount1 = std::bit_cast<double>(std::uint64_t{0x7FF8DEADBEEF0001});
  r.HeaderAmount2 = -0.0;
  r.HeaderAmount3 = INFINITY;
  // A stored 0.01 stays as it is when the sheet gives 0.01 back. The same record added further
  // down as table 2 gets kFirstLowerBound instead.
  r.Brackets[0].LowerBound = 0.01;
  writeFile(taxPath(), recordFile(r));
  const std::string original = taxBytes();
  // Comparing with == would not do for these cells: a NaN equals nothing, itself included, and 0
  // equals -0 though their bytes differ.
  std::string csv = withCell(exported(), 1, 2, "NaN");
  csv = withCell(csv, 1, 3, "0");
  csv = withCell(csv, 1, 4, "inf");
  EXPECT_EQ(run({"--import", importFile(csv)}).err,
            "paytable: 0 tables changed, 0 added, 1 unchanged\n");
  EXPECT_EQ(taxBytes(), original);
  // A bound of 0.01 typed for bracket 1 stores the form's value, also in an added table.
  csv = csvHeader(false) + "\r\n" + csvRow(2, encodeRecord(r), false);
  EXPECT_EQ(run({"--import", importFile(csv)}).status, 0);
  // Compared as bits, so that even a difference in the last place would fail.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(
                decodeRecord(recordBytesOf(taxBytes(), 2)).Brackets[0].LowerBound),
            std::bit_cast<std::uint64_t>(kFirstLowerBound));
}

// Operator A exports; B saves table 3 on the screen; A changes table 4 in the CSV and imports:
// table 3 stays as B saved it. Had A changed table 3's row too, nothing is written.
TEST_F(SharedImportTest, NothingSavedSinceTheExportIsReverted) {
  // Exported before the other save, so the sum in table 3's row belongs to the bytes from before
  // it.
  const std::string csv = exported();
  otherSave(3, 777);
  const std::string saved = taxBytes();
  const std::string onlyTable4 = withCell(csv, 4, 2, "12");
  CommandResult result = run({"--import", importFile(onlyTable4)});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err,
            "paytable: 1 table changed, 0 added, 2 unchanged, 1 left as saved in the tax file "
            "since the export\n");
  const std::string now = taxBytes();
  EXPECT_EQ(now.substr(0, 3 * kRecordBytes), saved.substr(0, 3 * kRecordBytes));
  EXPECT_EQ(decodeRecord(recordBytesOf(now, 3)).HeaderAmount4, 777);
  EXPECT_EQ(decodeRecord(recordBytesOf(now, 4)).HeaderAmount1, 12);

  // Undoes the first import, so the second one starts from the file as B left it.
  writeFile(taxPath(), saved);
  // Table 4's edit alone was accepted above. Together with a conflict in table 3 it is refused
  // too: an import is taken whole or not at all.
  const std::string alsoTable3 = withCell(onlyTable4, 3, 2, "13");
  result = run({"--import", importFile(alsoTable3)});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "paytable: " + importFile(alsoTable3) +
                            ":4: table 3 was changed in the tax file since the export; export "
                            "again and make the change there\n");
  EXPECT_EQ(taxBytes(), saved);
  // The dry run says the same.
  result = run({"--import", "--dry-run", importFile(alsoTable3)});
  EXPECT_EQ(result.status, 1);
  // The edit to table 4 is not listed either, since the rows are refused before any change is
  // printed.
  EXPECT_EQ(result.out, "");
}

TEST_F(SharedImportTest, ARowWithoutItsSumForATableTheFileHoldsIsRefused) {
  auto rows = rowsOf(exported());
  rows[2][2] = "5";
  // The sum is the last cell. An empty one marks a row added in the sheet, which cannot be so for
  // table 2, as the file already holds it.
  rows[2].back() = "";
  const std::string csv = csvOf(rows);
  CommandResult result = run({"--import", importFile(csv)});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "paytable: " + importFile(csv) +
                            ":3: table 2 has no sum, yet the tax file holds it; export again "
                            "and make the change there\n");
  // A sum that is there but malformed gets a message of its own, which names the column.
  rows[2].back() = "1234";
  result = run({"--import", importFile(csvOf(rows))});
  EXPECT_EQ(result.err, "paytable: " + importFile(csvOf(rows)) +
                            ":3: sum: \"1234\" is not a sum that --export writes\n");
  EXPECT_EQ(taxBytes(), longTailTables());
}

TEST_F(SharedImportTest, TheDryRunListsEachChangeAndWritesNothing) {
  // Saved before the export, so the sum already covers it and table 1 counts as unchanged. The
  // save of table 2 below comes after the export, so that table is reported as left.
  otherSave(1, 5);
  // Column 16 is tax4: two leading columns, four header amounts and three brackets of three make
  // 15, and the fourth bracket's tax follows its lower bound.
  std::string csv = withCell(exported(), 3, 16, "5280");
  csv = withCell(csv, 3, 1, "\"03 SINGLE HOH\"");
  otherSave(2, 6);
  TaxTableRecord added = taxRecord("05 ALL");
  added.Brackets[0].LowerBound = kFirstLowerBound;
  std::string row = csvRow(5, encodeRecord(added), false);
  // The comma goes in before the closing CR LF and gives the row an empty last cell, to match the
  // sum column of the export.
  csv += row.insert(row.size() - 2, ",");  // a row added in the sheet: no sum
  const std::string before = taxBytes();
  CommandResult result = run({"--import", "--dry-run", importFile(csv)});
  EXPECT_EQ(result.status, 0) << result.err;
  // Each line names its table by the description now stored, so table 3 is still "03 SINGLE" on
  // the line that changes it.
  EXPECT_EQ(result.out,
            "table 2 \"02 SINGLE\": left as it is: changed in the tax file since the export\n"
            "table 3 \"03 SINGLE\": description \"03 SINGLE      \" -> \"03 SINGLE HOH  \"\n"
            "table 3 \"03 SINGLE\": tax4 0 -> 5280\n"
            "table 5 \"05 ALL\": added\n");
  EXPECT_EQ(result.err,
            "paytable: dry run, nothing written: 1 table changed, 1 added, 2 unchanged, 1 left "
            "as saved in the tax file since the export\n");
  EXPECT_EQ(taxBytes(), before);
  // --wait and --dry-run in either order.
  EXPECT_EQ(run({"--import", "--wait", "1", "--dry-run", importFile(csv)}).out, result.out);
}

// Each amount moved one to four units in the last place either way (std::nextafter, as Python's
// math.nextafter), as a reader that is not correctly rounded gives it back.
std::string withLastPlaceNoise(const std::string& csv) {
  auto rows = rowsOf(csv);
  std::mt19937 random(27);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    for (std::size_t c = 2; c < 2 + kAmountCount; ++c) {
      double x = *amountFromText(rows[r][c]);
      const double toward = random() % 2 ? HUGE_VAL : -HUGE_VAL;
      // All one to four steps go the same way, so they add up. A stored 0 turns into a tiny
      // denormal of either sign and still has to count as unchanged.
      for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) x = std::nextafter(x, toward);
      rows[r][c] = amountText(x);
    }
  }
  return csvOf(rows);
}

// Tables of random amounts of 16 and 17 digits, of every size from 1e-3 to 1e9.
std::string randomAmountTables(int count) {
  std::mt19937_64 random(200);
  std::uniform_real_distribution<double> mantissa(1, 10);
  std::string file;
  for (int n = 1; n <= count; ++n) {
    file += recordFile(taxRecord("NN SINGLE", [&](int) {
      // The power runs from -3 to 9. The remainder is cast to int before 3 is taken off, since an
      // unsigned 0 - 3 would wrap round to a huge number.
      return mantissa(random) * std::pow(10.0, static_cast<int>(random() % 13) - 3);
    }));
  }
  return file;
}

std::string sampleFile() { return readFile(PAYTABLE_SAMPLE_DIR "QUORBEL.TAX"); }

TEST_F(SharedImportTest, LastPlaceNoiseChangesNoByte) {
  for (const auto& [what, file] : {std::pair{"the sample", sampleFile()},
                                   std::pair{"random amounts", randomAmountTables(200)}}) {
    SCOPED_TRACE(what);
    writeFile(taxPath(), file);
    const std::string noisy = withLastPlaceNoise(exported());
    CommandResult result = run({"--import", importFile(noisy)});
    EXPECT_EQ(result.err, "paytable: 0 tables changed, 0 added, " +
                              std::to_string(file.size() / kRecordBytes) + " unchanged\n");
    // EXPECT_TRUE of a comparison, so a failure does not print two whole binary files.
    EXPECT_TRUE(taxBytes() == file);
  }
}

// Another operator saves table 3 after the export; the sheet comes back through a reader that
// moves last places and reads bracket 1's bound as pandas does: table 3's row is still the
// exported one, and is left alone.
TEST_F(SharedImportTest, ANoisyRowIsStillTheExportedOne) {
  for (const auto& [what, file] :
       {std::pair{"the sample", sampleFile()}, std::pair{"long tails", longTailTables()}}) {
    SCOPED_TRACE(what);
    writeFile(taxPath(), file);
    auto rows = rowsOf(withLastPlaceNoise(exported()));
    // Replaces the noisy value in column 6. The difference from the stored bound is far more than
    // a few last places, so it takes the rule for bracket 1.
    for (std::size_t r = 1; r < rows.size(); ++r) rows[r][6] = "0.0099999997764825";
    otherSave(3, 777);
    const std::string saved = taxBytes();
    CommandResult result = run({"--import", importFile(csvOf(rows))});
    // Table 3 alone is left as saved, so the other tables count as unchanged: 3 of the 4 in the
    // long tails.
    EXPECT_EQ(result.err, "paytable: 0 tables changed, 0 added, " +
                              std::to_string(file.size() / kRecordBytes - 1) +
                              " unchanged, 1 left as saved in the tax file since the export\n");
    EXPECT_TRUE(taxBytes() == saved);
  }
}

TEST_F(SharedImportTest, BracketOnesBoundAsPandasReadsItKeepsTheFixedValue) {
  // pandas' default reader gives 0.009999999776482582 back as 0.0099999997764825.
  const std::string original = taxBytes();
  auto rows = rowsOf(exported());
  for (std::size_t r = 1; r < rows.size(); ++r) rows[r][6] = "0.0099999997764825";
  const std::string csv = csvOf(rows);
  EXPECT_EQ(run({"--import", importFile(csv)}).err,
            "paytable: 0 tables changed, 0 added, 4 unchanged\n");
  EXPECT_EQ(taxBytes(), original);
  // A table added with it has the form's value too.
  rows.push_back(rows[4]);
  rows.back().front() = "5";
  rows.back().back() = "";
  EXPECT_EQ(run({"--import", importFile(csvOf(rows))}).status, 0);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(
                decodeRecord(recordBytesOf(taxBytes(), 5)).Brackets[0].LowerBound),
            std::bit_cast<std::uint64_t>(kFirstLowerBound));
}

TEST_F(SharedImportTest, AnEditAtTheFifteenthDigitIsStillAnEdit) {
  // The stored 0.30000000000000004 is 0.300000000000000 at 15 digits, and the cell ends in 1
  // there, so a spreadsheet's rounding cannot explain the difference.
  const std::string csv = withCell(exported(), 1, 2, "0.300000000000001");
  CommandResult result = run({"--import", "--dry-run", importFile(csv)});
  EXPECT_EQ(result.out, "table 1 \"01 SINGLE\": field1 0.30000000000000004 -> 0.300000000000001\n");
}

// Tables 1 and 2 of descriptions no form types: small letters, zero bytes after the text.
class TrimmedDescriptionTest : public SharedImportTest {
 protected:
  TrimmedDescriptionTest() {
    // Replaces the tables the base constructor wrote. "State" is padded with zero bytes, "City
    // resident" in descriptionOf()'s default way, so both kinds of padding are tried.
    writeFile(taxPath(), recordFile(taxRecord(descriptionOf("State", 0))) +
                             recordFile(taxRecord("City resident")));
  }
};

TEST_F(TrimmedDescriptionTest, TrailingBlanksAndZeroBytesDroppedAreNoEdit) {
  const std::string original = taxBytes();
  std::string csv = withCell(exported(), 1, 1, "\"State\"");
  csv = withCell(csv, 2, 1, "\"City resident\"");
  EXPECT_EQ(run({"--import", importFile(csv)}).err,
            "paytable: 0 tables changed, 0 added, 2 unchanged\n");
  EXPECT_EQ(taxBytes(), original);
  // Saved by another operator since the export, the trimmed row is still the exported one.
  otherSave(2, 42);
  const std::string saved = taxBytes();
  EXPECT_EQ(run({"--import", importFile(csv)}).err,
            "paytable: 0 tables changed, 0 added, 1 unchanged, 1 left as saved in the tax file "
            "since the export\n");
  EXPECT_EQ(taxBytes(), saved);
}

TEST_F(TrimmedDescriptionTest, AChangeOfCaseIsAnEdit) {
  const std::string csv = withCell(exported(), 2, 1, "\"CITY RESIDENT\"");
  CommandResult result = run({"--import", importFile(csv)});
  EXPECT_EQ(result.err, "paytable: 1 table changed, 0 added, 1 unchanged\n");
  EXPECT_EQ(decodeRecord(recordBytesOf(taxBytes(), 2)).Description, descriptionOf("CITY RESIDENT"));
}

// Just one of `refused` and `after` is set in each case, and the test branches on `refused`.
struct DescriptionCase {
  const char* what;
  int table;
  const char* stored;
  const char* cell;
  const char* refused;  // the text the message quotes, or null where the row is taken
  const char* after;    // where it is taken, the description then stored
};

void PrintTo(const DescriptionCase& c, std::ostream* out) { *out << c.what; }

// What a spreadsheet makes of descriptions: a formula computed, leading zeros dropped, an error.
const DescriptionCase kDescriptionCases[] = {
    {"formula computed", 3, "03 SINGLE", "3", "3", nullptr},
    {"leading zero dropped", 4, "04 SINGLE", "4 SINGLE", "4 SINGLE", nullptr},
    {"spreadsheet error", 3, "03 SINGLE", "ERR:501", "ERR:501", nullptr},
    {"misspelt, quoted as written", 3, "03 SINGLE", "03 singel", "03 singel", nullptr},
    {"any description for table 1", 1, "01 SINGLE", "3", nullptr, "3"},
    {"any description for table 2", 2, "02 SINGLE", "ERR:501", nullptr, "ERR:501"},
    {"one the form takes", 3, "03 SINGLE", "03 married", nullptr, "03 MARRIED"},
    {"unchanged though refused", 3, "JUNK", "JUNK", nullptr, "JUNK"},
};

class ImportDescriptionTest : public SharedImportTest,
                              public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(ImportDescriptionTest, AChangedOneMustBeOneTheFormTakes) {
  const DescriptionCase& c = GetParam();
  std::string file = longTailTables();
  RecordBytes stored = recordBytesOf(file, c.table);
  const Description d = descriptionOf(c.stored);
  // The description is the first 15 bytes of a record, so this swaps it and leaves the amounts of
  // longTailTables() in place.
  std::copy(d.begin(), d.end(), stored.begin());
  file.replace((c.table - 1) * kRecordBytes, kRecordBytes, recordFile(stored));
  writeFile(taxPath(), file);
  const std::string csv = withCell(exported(), c.table, 1, "\""s + c.cell + "\"");
  // The dry run comes first: after the real import the change would already be in the file, and
  // the dry run would have nothing to judge.
  for (const char* dryRun : {"--dry-run", ""}) {
    std::vector<std::string> words = {"--import", importFile(csv)};
    if (*dryRun) words.insert(words.begin() + 1, dryRun);
    CommandResult result = run(words);
    if (c.refused) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "paytable: " + importFile(csv) + ":" + std::to_string(c.table + 1) +
                                ": table " + std::to_string(c.table) + ": description \"" +
                                c.refused +
                                "\": the form refuses it from table 3 on: SINGLE, MARRIED or ALL "
                                "must stand from its 4th character\n");
    } else {
      EXPECT_EQ(result.status, 0) << result.err;
    }
  }
  if (c.refused) {
    EXPECT_EQ(taxBytes(), file);
  } else {
    EXPECT_EQ(decodeRecord(recordBytesOf(taxBytes(), c.table)).Description, descriptionOf(c.after));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportDescriptionTest, ::testing::ValuesIn(kDescriptionCases),
                         CaseName());

using Rows = std::vector<std::vector<std::string>>;

struct MovedRowCase {
  const char* what;
  // Gets the whole export, with the header at rows[0] and table n at rows[n].
  std::function<void(Rows&)> edit;
  int line;
  std::string reason;
};

void PrintTo(const MovedRowCase& c, std::ostream* out) { *out << c.what; }

// Rows of the export of four tables moved about in the sheet.
const MovedRowCase kMovedRows[] = {
    {"numbers swapped", [](Rows& rows) { std::swap(rows[3][0], rows[4][0]); }, 4,
     "table 4: this row is table 3's as exported; renumbering tables is not possible through an "
     "import"},
    {"pasted over another",
     [](Rows& rows) {
       // Only the number of table 4 is kept; the rest, sum included, is table 3's. The sum is how
       // the import can tell whose row it was.
       const std::string number = rows[4][0];
       rows[4] = rows[3];
       rows[4][0] = number;
     },
     5,
     "table 4: this row is table 3's as exported; renumbering tables is not possible through an "
     "import"},
    {"inserted with the rows after it renumbered",
     [](Rows& rows) {
       std::vector<std::string> added = rows[2];
       added[2] = "999";
       added.back() = "";
       rows.insert(rows.begin() + 2, added);
       for (std::size_t r = 3; r < rows.size(); ++r) rows[r][0] = std::to_string(r);
     },
     3,
     "table 2 has no sum: a row added in the sheet, with the rows after it renumbered; added "
     "tables go at the end, the first of them as table 5, the next free number"},
};

class MovedRowTest : public SharedImportTest, public ::testing::WithParamInterface<MovedRowCase> {};

TEST_P(MovedRowTest, IsRefusedSayingWhatHappened) {
  const std::string original = taxBytes();
  Rows rows = rowsOf(exported());
  GetParam().edit(rows);
  const std::string csv = importFile(csvOf(rows));
  CommandResult result = run({"--import", csv});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "paytable: " + csv + ":" + std::to_string(GetParam().line) + ": " +
                            GetParam().reason + "\n");
  EXPECT_EQ(taxBytes(), original);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovedRowTest, ::testing::ValuesIn(kMovedRows), CaseName());

}  // namespace
