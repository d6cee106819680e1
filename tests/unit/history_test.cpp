// The history's lines: what a write's block says of each table, read back exactly, and every kind
// of damage named by its line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <limits>
#include <string>
#include <vector>

#include "store/csv_fields.h"
#include "store/history.h"
#include "store/history_reader.h"
#include "tests/support/builders.h"
#include "tests/support/temp_dir.h"

namespace {

RecordBytes bytesOf(const TaxTableRecord& record) { return encodeRecord(record); }

// What readHistory reports, kept in the order its two callbacks give it: the lines it accepts, and
// the damage as a line number with a reason.
struct Read {
  std::vector<HistoryLine> lines;
  std::vector<std::pair<int, std::string>> damage;
};

// readHistory takes an open descriptor and a byte count, so the text goes through a real file. The
// callbacks fill the local result by reference, so the read has to end before the descriptor is
// closed and the result returned.
Read readText(const std::string& text) {
  TempDir dir;
  writeFile(dir / "QUORBEL.HST", text);
  const int fd = ::open((dir / "QUORBEL.HST").c_str(), O_RDONLY);
  Read read;
  readHistory(
      fd, static_cast<long long>(text.size()), "QUORBEL.HST",
      {[&](const HistoryLine& line, int) { read.lines.push_back(line); },
       [&](int number, const std::string& reason) { read.damage.emplace_back(number, reason); }});
  ::close(fd);
  return read;
}

const HistoryAuthor kAuthor{"alice", 1000, "--import tables.csv"};

TEST(History, ABlockReadsBackEveryBitOfEveryCell) {
  TaxTableRecord before = sampleTable("01 SINGLE", 300);
  TaxTableRecord after = before;
  after.Description = descriptionOf("A \"QUOTED\"", 0);
  after.Description[14] = 255;
  // Minus zero compares equal to zero as a double, so the comparisons below are made on cells and
  // record bytes, where the sign counts.
  after.HeaderAmount1 = -0.0;
  // A NaN is unequal even to itself, and arithmetic could quiet a signalling one. bit_cast sets
  // the exact pattern, and comparing bytes shows whether it survived.
  after.Brackets[2].BaseTax = std::bit_cast<double>(std::uint64_t{0x7FF4000000000001});  // snan
  after.Brackets[9].Percent = std::numeric_limits<double>::denorm_min();
  const RecordBytes old = bytesOf(before), now = bytesOf(after),
                    added = bytesOf(sampleTable("NEW", 9));
  // One entry of each kind: two differing records give a cell line per changed column, a null old
  // record gives an added line, and equal records give a saved line.
  const std::string block =
      historyBlock(1798221215, kAuthor, {{3, &old, &now}, {7, nullptr, &added}, {4, &old, &old}});
  const Read read = readText(block);
  // The message calls front() safely because it is evaluated when the assertion fails, and then
  // damage is not empty.
  ASSERT_TRUE(read.damage.empty()) << read.damage.front().second;
  ASSERT_EQ(read.lines.size(), 8u) << block;  // write, 4 cells, added, saved, end
  EXPECT_EQ(read.lines[0].when, 1798221215);
  EXPECT_EQ(read.lines[0].author.program, "--import tables.csv");
  // Applying the four new values to the old record must give the new one, so a missing, repeated
  // or misplaced cell shows up as a difference in bytes.
  RecordBytes rebuilt = old;
  for (std::size_t i = 1; i <= 4; ++i) {
    const HistoryLine& cell = read.lines[i];
    EXPECT_EQ(cell.kind, HistoryLine::kCell);
    EXPECT_EQ(cell.table, 3);
    EXPECT_EQ(cell.description, before.Description) << "the table is named as it was";
    EXPECT_EQ(cell.before, cellOf(old, cell.column));
    setCell(rebuilt, cell.column, cell.after);
  }
  EXPECT_EQ(rebuilt, now);
  EXPECT_EQ(read.lines[5].kind, HistoryLine::kAdded);
  EXPECT_EQ(read.lines[5].added, added);
  EXPECT_EQ(read.lines[6].kind, HistoryLine::kSaved);
  EXPECT_EQ(read.lines[6].table, 4);
  EXPECT_EQ(read.lines[7].kind, HistoryLine::kEnd);
}

TEST(History, ALineIsTabSeparatedFieldsAsTheExportWritesThem) {
  TaxTableRecord before = sampleTable("01 SINGLE", 300), after = before;
  after.HeaderAmount1 = 4400;
  before.HeaderAmount1 = 4300;
  const RecordBytes old = bytesOf(before), now = bytesOf(after);
  const std::string block = historyBlock(1798221215, {"bob", 1001, "screen"}, {{3, &old, &now}});
  // The comparison stops before the end line, so the write and cell lines can be spelled out in
  // full.
  EXPECT_EQ(block.substr(0, block.rfind("end\t")),
            "write\t2026-12-25T17:53:35Z\tbob\t1001\tscreen\n"
            "cell\t3\t\"01 SINGLE      \"\tfield1\t4300\t4400\n");
}

// The fields of an added table's line after its description.
std::vector<std::string> amountFieldsOf(const std::string& block) {
  // A block without an added line makes find return npos, and substr then throws rather than
  // yielding an empty list.
  std::string line = block.substr(block.find("added\t"));
  line.erase(line.find('\n'));
  std::vector<std::string> fields;
  for (std::size_t at = 0; at != std::string::npos;) {
    const std::size_t tab = line.find('\t', at);
    // The last field has no tab after it, so npos is passed as the length and takes the rest of
    // the line.
    fields.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
    at = tab == std::string::npos ? tab : tab + 1;
  }
  // The first three fields are the tag, the table number and the description.
  return {fields.begin() + 3, fields.end()};
}

// The zeros of an added table, wherever they lie, among amounts of every kind.
TEST(History, AnAddedTableHasEveryAmountInItsPlace) {
  // Positions of the amounts that are not plain zero, giving runs of zeros before, between and
  // after them. Position 33 needs kAmountCount to be at least 34.
  const std::vector<std::vector<int>> others = {
      {}, {0}, {33}, {0, 33}, {1, 2, 3, 31, 32}, {16, 17}, {0, 2, 4, 6, 8, 10, 12, 30, 32}};
  // Minus zero comes first, so a list of one position tests it alone: it must not be merged with
  // the plain zeros around it. For {0, 33}, position 0 gets -0.0 and position 33 gets 2500.
  const double kinds[] = {-0.0, 2500, 0.009999999776482582, -1e-7, 7517.5};
  for (const std::vector<int>& at : others) {
    RecordBytes added = bytesOf(TaxTableRecord{});
    std::vector<std::string> expected(kAmountCount, "0");
    for (std::size_t i = 0; i < at.size(); ++i) {
      setAmountAt(added, at[i], kinds[i % std::size(kinds)]);
      expected[at[i]] = amountText(kinds[i % std::size(kinds)]);
    }
    EXPECT_EQ(amountFieldsOf(historyBlock(0, kAuthor, {{2, nullptr, &added}})), expected)
        << at.size() << " others";
  }
  RecordBytes full{};
  std::vector<std::string> expected;
  for (int k = 0; k < kAmountCount; ++k) {
    // Each position gets a different amount, so two that change places are noticed, and no zero is
    // left in the line.
    setAmountAt(full, k, 1e300 / (k + 1));
    expected.push_back(amountText(1e300 / (k + 1)));
  }
  EXPECT_EQ(amountFieldsOf(historyBlock(0, kAuthor, {{2, nullptr, &full}})), expected);
}

TEST(History, AuthorsAndProgramsCannotAddFieldsOrLines) {
  const RecordBytes old = bytesOf(sampleTable("T", 1));
  const std::string block =
      historyBlock(0, {"ev\til", 1, "--import a\nb\tc.csv"}, {{1, &old, &old}});
  const Read read = readText(block);
  ASSERT_TRUE(read.damage.empty());
  // The reader hands back the escaped text and does not turn it into a tab again.
  EXPECT_EQ(read.lines[0].author.user, "ev\\x09il");
  EXPECT_EQ(read.lines[0].author.program, "--import a\\x0Ab\\x09c.csv");
}

TEST(History, AWriteOfManyTablesIsGivenInBoundedPiecesThatReadAsOneBlock) {
  const RecordBytes added = bytesOf(sampleTable("NEW", 9));
  const std::vector<WrittenTable> tables(8000, {1, nullptr, &added});
  std::vector<std::size_t> pieces;
  std::string block;
  writeHistoryBlock(1798221215, kAuthor, tables, [&](std::string_view piece) {
    pieces.push_back(piece.size());
    block += piece;
  });
  ASSERT_GT(pieces.size(), 2u);
  // A piece may pass kHistoryPieceBytes, but by less than 4096 bytes.
  for (const std::size_t size : pieces) EXPECT_LT(size, kHistoryPieceBytes + 4096);
  EXPECT_EQ(block, historyBlock(1798221215, kAuthor, tables));
  const Read read = readText(block);
  ASSERT_TRUE(read.damage.empty()) << read.damage.front().second;
  ASSERT_EQ(read.lines.size(), 8002u);
  EXPECT_EQ(read.lines.back().kind, HistoryLine::kEnd);
  // The end line's count leaves itself out: one write line and 8000 added lines make 8001, while
  // the reader gives 8002 lines.
  EXPECT_EQ(read.lines.back().lines, 8001);
}

// The line is counted from 1 within this case's own text, not within the file the test builds
// around it.
struct DamageCase {
  const char* name;
  std::string text;
  int line;
  const char* reason;  // a part of it
};

// Time, author and tables are fixed, so repeated calls give the same text, and the tests can count
// its lines separately.
std::string goodBlock() {
  const RecordBytes a = bytesOf(sampleTable("A", 1)), b = bytesOf(sampleTable("B", 2));
  return historyBlock(1798221215, kAuthor, {{2, &a, &b}});
}

// The good block with its line n (0: its end line) replaced.
std::string withLine(int n, const std::string& replacement) {
  std::string text = goodBlock();
  // Each line ends in a newline, so the number of newlines is also the number of the end line.
  if (n == 0) n = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  std::size_t at = 0;
  for (int i = 1; i < n; ++i) at = text.find('\n', at) + 1;
  // The newline stays in place, so even an empty replacement leaves the later lines with their
  // numbers.
  text.replace(at, text.find('\n', at) - at, replacement);
  return text;
}

class Damage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damage, IsSaidWithItsLineAndTheRestIsRead) {
  const Read read = readText(goodBlock() + GetParam().text + goodBlock());
  ASSERT_FALSE(read.damage.empty()) << "no damage found";
  const std::string good = goodBlock();
  const int firstLineOfSecond = static_cast<int>(std::count(good.begin(), good.end(), '\n')) + 1;
  EXPECT_EQ(read.damage.front().first, firstLineOfSecond + GetParam().line - 1);
  EXPECT_NE(read.damage.front().second.find(GetParam().reason), std::string::npos)
      << read.damage.front().second;
  // The damaged block must not yield an end line of its own, or the count would be 3.
  const auto ends = std::count_if(read.lines.begin(), read.lines.end(),
                                  [](const HistoryLine& l) { return l.kind == HistoryLine::kEnd; });
  EXPECT_EQ(ends, 2) << "the whole blocks around it are read";
}

// The description is padded to 15 glyphs and the table is number 2, as in goodBlock, so the
// amounts are what a case varies.
std::string cellLine(const std::string& old, const std::string& now) {
  return "cell\t2\t\"A              \"\tfield1\t" + old + "\t" + now;
}

// A fault within a line is reported at that line; one that concerns the block as a whole, such as
// its checksum or line count, at its write line. These texts are built during static
// initialisation through goodBlock, so kAuthor must stay defined above this array.
const DamageCase kDamage[] = {
    {"AnUnknownLine", withLine(2, "cel\t2"), 2, "begins with"},
    {"AnAmountNotAsTheExportWritesIt", withLine(2, cellLine("1.0", "2")), 2, "old value"},
    {"AnUnknownColumn", withLine(2, "cell\t2\t\"A              \"\tfield9\t1\t2"), 2, "column"},
    {"AShortDescription", withLine(2, "cell\t2\t\"A\"\tfield1\t1\t2"), 2, "15 glyphs"},
    {"AFlippedDigit", withLine(2, cellLine("1", "3")), 1, "checksum"},
    {"ALostLine", withLine(2, "#"), 1, "line count"},
    {"NoEndLine", withLine(0, ""), 1, "no end line"},
    {"ATableOutsideAWrite", withLine(1, ""), 2, "outside a write"},
    {"ABadTime", withLine(1, "write\t2026-13-25T17:53:35Z\ta\t1\tscreen"), 1, "time"},
    {"ALineOver64KiB", withLine(2, std::string(70000, 'x')), 2, "64 KiB"},
};

// The case names become part of the test names, so they must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(Lines, Damage, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(History, AHistoryLongerThanItsBufferIsReadWholeAndItsCutLastLineSaid) {
  const std::string good = goodBlock();
  std::string text(kHistoryTitle);
  for (int i = 0; i < 100; ++i) text += good;
  // More than 131072 bytes, so the text cannot fit in two buffers of 64 KiB and blocks have to be
  // read across refills.
  ASSERT_GT(text.size(), 2u * 65536);
  const Read whole = readText(text);
  EXPECT_TRUE(whole.damage.empty());
  EXPECT_EQ(whole.lines.size(),
            100 * static_cast<std::size_t>(std::count(good.begin(), good.end(), '\n')));
  // Cutting at the last end tag leaves 99 whole blocks and one unfinished, which must be the sole
  // damage.
  const Read cut = readText(text.substr(0, text.rfind("end\t")));
  ASSERT_EQ(cut.damage.size(), 1u);
  EXPECT_NE(cut.damage[0].second.find("no end line"), std::string::npos);
}

TEST(History, TimesAreUtcSecondsBothWays) {
  std::time_t when = 0;
  EXPECT_TRUE(utcFromText("2026-12-25T17:53:35Z", when));
  EXPECT_EQ(when, 1798221215);
  EXPECT_EQ(utcText(when), "2026-12-25T17:53:35Z");
  // In turn: a day its month lacks, a space in place of the T, no closing Z, and hour 24.
  for (const char* bad : {"2026-02-30T00:00:00Z", "2026-12-25 17:53:35Z", "2026-12-25T17:53:35",
                          "2026-12-25T24:00:00Z"})
    EXPECT_FALSE(utcFromText(bad, when)) << bad;
}

}  // namespace
