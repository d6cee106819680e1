/*
 * Checks how tax tables are laid out as fixed-size records and how the numbered table list follows
 * the file. The record tests encode and decode in memory alone. The fixture tests write a file of
 * made-up records, open it through the application object, build the list, then load and save
 * tables, comparing both the raw bytes on disk and the list lines. Application state carries over
 * between those steps: the table number picks the record to load, and the add line appears after
 * the list is prepared again.
 */
#include "app/taxfile.h"
#include "app/tablelist.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "file_faults.h"
#include "platform/files/system_error.h"
#include "platform/pc/machine.h"
#include "tests/support/scripted_console.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::string_literals;

std::string hexOf(const std::uint8_t* bytes, int count) {
  std::string out;
  // Room for a space, two hex digits and the terminating zero.
  char hex[4];
  for (int i = 0; i < count; ++i) {
    std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
    out += hex;
  }
  return out;
}

// Record n of a test file: its description, then bytes that differ from record to record.
std::string fileRecord(int n, const std::string& description = "") {
  std::string bytes = description.empty() ? "TABLE " + std::to_string(n) : description;
  bytes.resize(15, ' ');
  // Neighbouring records differ by 31 in each of these bytes, so a save that lands on the wrong
  // record shows up in the comparison.
  for (int i = 15; i < kRecordBytes; ++i) bytes += static_cast<char>((n * 31 + i) & 0xFF);
  return bytes;
}

std::string fileOf(int records) {
  std::string bytes;
  for (int n = 1; n <= records; ++n) bytes += fileRecord(n);
  return bytes;
}

// The 15 description bytes come first, then four header amounts from 15, then ten brackets of 24
// bytes from 47. Brackets[5].Percent is therefore at 47 + 5 * 24 + 16 = 183, and the last amount
// ends the record at 287.
TEST(TaxRecordTest, FieldsLieAtTheirOffsetsAsLittleEndianDoubles) {
  TaxTableRecord record;
  record.Description = {'S', 'I', 'N', 'G', 'L', 'E', 0, 'x'};
  record.HeaderAmount1 = 1.0;
  record.HeaderAmount4 = -2.0;
  // Widening the float leaves the low mantissa bits zero, giving 00 00 00 40 at the start of the
  // field; the double 0.01 would have other bytes there.
  record.Brackets[0].LowerBound = static_cast<double>(0.01f);
  record.Brackets[5].Percent = 0.5;
  record.Brackets[9].BaseTax = 1e300;
  record.Brackets[9].Percent = 100.0;
  RecordBytes bytes = encodeRecord(record);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 15), "SINGLE\0x\0\0\0\0\0\0\0"s);
  EXPECT_EQ(hexOf(&bytes[15], 8), "00 00 00 00 00 00 F0 3F");
  EXPECT_EQ(hexOf(&bytes[23], 8), "00 00 00 00 00 00 00 00");
  EXPECT_EQ(hexOf(&bytes[39], 8), "00 00 00 00 00 00 00 C0");
  EXPECT_EQ(hexOf(&bytes[47], 8), "00 00 00 40 E1 7A 84 3F");
  EXPECT_EQ(hexOf(&bytes[183], 8), "00 00 00 00 00 00 E0 3F");
  EXPECT_EQ(hexOf(&bytes[271], 8), "9C 75 00 88 3C E4 37 7E");
  EXPECT_EQ(hexOf(&bytes[279], 8), "00 00 00 00 00 00 59 40");
}

TEST(TaxRecordTest, BytesSurviveDecodingAndEncodingBitForBit) {
  RecordBytes bytes{};
  for (int i = 0; i < kRecordBytes; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const std::uint64_t special[] = {
      0x7FF0000000000001,  // signalling NaN
      0xFFF8DEADBEEF0001,  // quiet NaN with a payload
      0x8000000000000000,  // -0.0
      0x0000000000000001,  // smallest subnormal
      0xFFF0000000000000,  // -infinity
  };
  // Every sixth amount gets a special value, at offsets 15, 63, 111, 159 and 207. The third one,
  // -0.0 at 111, is amount 12, since 15 + 8 * 12 = 111.
  for (int s = 0; s < 5; ++s)
    for (int i = 0; i < 8; ++i) bytes[15 + 8 * (s * 6) + i] = (special[s] >> 8 * i) & 0xFF;
  TaxTableRecord record = decodeRecord(bytes);
  // Bits are compared because a NaN is unequal even to itself; likewise -0.0 equals 0.0, so the
  // next check needs the sign bit too.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(record.HeaderAmount1), special[0]);
  EXPECT_TRUE(std::signbit(record.amount(12)) && record.amount(12) == 0.0);
  EXPECT_EQ(encodeRecord(record), bytes);
}

class TaxFileTest : public ::testing::Test {
 protected:
  // The file is opened by its real path, while the DOS-style name is the one that error messages
  // show.
  void open(const std::string& contents) {
    writeFile(path, contents);
    app.DataPath = "C:\\";
    app.TaxFile.open(path, "C:\\QUORBEL.TAX", true);
  }
  void startList(const std::string& contents) {
    open(contents);
    buildTableList(app);
    prepareTableList(app);
  }
  // Loads table n as the list does, sets its description and saves it.
  void edit(int n, const std::string& description) {
    app.TableNumber = n;
    loadTable(app);
    // Copies just the bytes given, so the rest of the old description stays: CHANGED over a
    // space-padded name keeps its spaces, and ADDED in a new table is followed by zeros. The text
    // must not exceed 15 bytes.
    std::memcpy(app.CurrentRecord.Description.data(), description.data(), description.size());
    EXPECT_EQ(saveTable(app), SaveResult::Saved);
  }

  // Members are built in this order and each may use those above it: the path needs the directory,
  // the machine the console, and the application both the machine and the directory.
  TempDir dir;
  std::string path = dir / "QUORBEL.TAX";
  ScriptedConsole console;
  Machine machine{console, false};
  Paytable app{machine, dir.path().string()};
};

TEST_F(TaxFileTest, EmptyFileListsTheAddLineAlone) {
  open("");
  buildTableList(app);
  EXPECT_EQ(prepareTableList(app), 1);
  EXPECT_EQ(app.TableCount, 0);
  EXPECT_EQ(app.TableList[1], " 1  -> Add a Table ");
  EXPECT_EQ(app.TableList[2], "");
}

// The number takes four characters, a space and up to three digits padded on the right, so the 15
// description bytes start at the same column and a line is 19 long.
TEST_F(TaxFileTest, ListLinesCarryNumberAndDescriptionBytes) {
  std::string description = "AB\0\0C\x1B\xFF        "s;
  EXPECT_EQ(makeListLine(1, description), " 1  " + description);
  EXPECT_EQ(makeListLine(12, description), " 12 " + description);
  EXPECT_EQ(makeListLine(100, description), " 100" + description);
  EXPECT_EQ(makeAddLine(4), " 4  -> Add a Table ");
  EXPECT_EQ(makeListLine(12, description).size(), 19u);
}

TEST_F(TaxFileTest, DescriptionsWithZeroBytesAreKeptByteForByte) {
  std::string description = "MARRIED\0\0\0 \0 \0\0"s;
  startList(fileRecord(1, description) + fileRecord(2));
  EXPECT_EQ(app.TableList[1], " 1  " + description);
  edit(3, "NEW\0\0TABLE"s);
  std::string stored = readFile(path).substr(2 * kRecordBytes);
  EXPECT_EQ(stored.substr(0, 15), "NEW\0\0TABLE\0\0\0\0\0"s);
  EXPECT_EQ(stored.substr(15), std::string(kRecordBytes - 15, '\0'));
  EXPECT_EQ(app.TableList[3], " 3  NEW\0\0TABLE\0\0\0\0\0"s);
}

TEST_F(TaxFileTest, SavingTheAddLineOverwritesAPartialRecord) {
  std::string original = fileOf(3);
  // The 100 stray bytes make no whole record, so three tables are counted and the new fourth one
  // is written over them, at 3 * 287 = 861.
  startList(original + std::string(100, '\x55'));
  EXPECT_EQ(app.TableCount, 3);
  EXPECT_EQ(app.TableList[4], " 4  -> Add a Table ");
  edit(4, "ADDED");
  std::string after = readFile(path);
  EXPECT_EQ(after.size(), 4u * kRecordBytes);
  EXPECT_EQ(after.substr(0, 3 * kRecordBytes), original);
  EXPECT_EQ(app.TableList[4], " 4  ADDED\0\0\0\0\0\0\0\0\0\0"s);
  EXPECT_EQ(after.substr(3 * kRecordBytes + 5), std::string(kRecordBytes - 5, '\0'))
      << "the new table starts from zero bytes, not from the torn record's";
  EXPECT_EQ(prepareTableList(app), 5);
  EXPECT_EQ(app.TableList[5], " 5  -> Add a Table ");
}

TEST_F(TaxFileTest, SavingAnExistingTableKeepsLengthAndAddLine) {
  std::string original = fileOf(3);
  startList(original);
  edit(2, "CHANGED");
  std::string after = readFile(path);
  EXPECT_EQ(after.size(), original.size());
  EXPECT_EQ(after.substr(0, kRecordBytes), original.substr(0, kRecordBytes));
  // Only the seven bytes of CHANGED, from the start of record 2, may differ.
  EXPECT_EQ(after.substr(kRecordBytes + 7), original.substr(kRecordBytes + 7));
  EXPECT_EQ(app.TableList[2], " 2  CHANGED        ");
  EXPECT_EQ(prepareTableList(app), 4);
  EXPECT_EQ(app.TableList[4], " 4  -> Add a Table ");
}

// The list holds 100 lines. With 99 tables the add line takes the last; once it is saved as table
// 100, no line is left for another.
TEST_F(TaxFileTest, NinetyNineTablesLeaveRoomForTheAddLine) {
  startList(fileOf(99));
  EXPECT_EQ(listLineCount(app), 100);
  EXPECT_EQ(app.TableList[100], " 100-> Add a Table ");
  edit(100, "HUNDREDTH");
  EXPECT_EQ(prepareTableList(app), 100);
  EXPECT_EQ(app.TableList[100], " 100HUNDREDTH\0\0\0\0\0\0"s);
}

TEST_F(TaxFileTest, AHundredTablesOrMoreShowTheFirstHundredAndNoAddLine) {
  for (int records : {100, 150}) {
    SCOPED_TRACE(records);
    std::string original = fileOf(records);
    // Both passes share one application object, so lines left from the first could otherwise
    // satisfy the checks of the second.
    app.TableList = {};
    startList(original);
    EXPECT_EQ(app.TableCount, records);
    EXPECT_EQ(listLineCount(app), 100);
    EXPECT_EQ(app.TableList[100], " 100TABLE 100      ");
    edit(7, "SEVENTH");
    std::string after = readFile(path);
    EXPECT_EQ(after.size(), original.size());
    EXPECT_EQ(after.substr(7 * kRecordBytes), original.substr(7 * kRecordBytes));
    EXPECT_EQ(app.TableList[7], " 7  SEVENTH        ");
    EXPECT_EQ(app.TableList[100], " 100TABLE 100      ");
  }
}

TEST_F(TaxFileTest, MoreThan32767RecordsCountAs32767) {
  open("");
  // Lengthens the file after it was opened, so the count must come from its present length. It
  // holds 32768 whole records and 5 bytes over, one record more than the largest count.
  ASSERT_EQ(::truncate(path.c_str(), 32768LL * kRecordBytes + 5), 0);
  EXPECT_EQ(countTables(app), 32767);
  EXPECT_EQ(prepareTableList(app), 100);
}

TEST_F(TaxFileTest, ARefusedSaveStopsAndChangesNothingElse) {
  std::string original = fileOf(3);
  // The faults apply to the application's own writes; the fixture's helper still puts the original
  // file in place.
  app.TaxFile.useCalls(forFile("QUORBEL.TAX", failingWrites(ENOSPC)));
  startList(original);
  app.TableNumber = 4;
  loadTable(app);
  app.CurrentRecord.Description[0] = 'X';
  try {
    saveTable(app);
    FAIL() << "the save reported success";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.what(), "cannot write: C:\\QUORBEL.TAX: "s + std::strerror(ENOSPC));
  }
  EXPECT_EQ(readFile(path), original);
  // The line still offers to add a table, because a failed save must not put the unsaved
  // description in the list.
  EXPECT_EQ(app.TableList[4], " 4  -> Add a Table ");
}

}  // namespace
