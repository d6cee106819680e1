// The history as the commands read it: --history after saves and imports, --export --as-of
// against the exports taken at the time, --backup, --recover, and --check's findings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "command_run.h"
#include "commands/as_of_time.h"
#include "commands/command_io.h"
#include "commands/csv.h"
#include "commands/import.h"
#include "file_faults.h"
#include "platform/files/system_error.h"
#include "store/history.h"
#include "store/taxstore.h"
#include "tests/support/program_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace k = key;

// The local time zone for the test's scope.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // The value is copied before setenv, which may change what getenv points to.
    const char* now = std::getenv("TZ");
    if (now) saved_ = now;
    // Tells an unset TZ from an empty one, so that the destructor can unset it again.
    had_ = now != nullptr;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (had_)
      ::setenv("TZ", saved_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  // TZ belongs to the whole process; a copy of the object would restore it a second time.
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::string saved_;
  bool had_ = false;
};

// A time on 15 January 2026. timegm does not look at the local zone, so the result is the same
// under every TimeZone.
std::time_t utc(int hour, int minute = 0) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 15;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return ::timegm(&tm);
}

// A CSV made by hand of these tables (no sum: every row is written).
std::string csvOf(const std::vector<std::pair<int, TaxTableRecord>>& tables) {
  std::string csv = csvHeader(false) + "\r\n";
  for (const auto& [n, record] : tables) csv += csvRow(n, encodeRecord(record), false);
  return csv;
}

// Each line of a CSV cut at its last comma: what comes before the sum, or the sum.
std::string eachLine(const std::string& csv, bool sum) {
  std::string out;
  for (std::size_t at = 0; at < csv.size();) {
    // find gives npos for a last line without a newline, and min turns that into the end of the
    // text.
    const std::size_t end = std::min(csv.find('\n', at), csv.size());
    const std::string line = csv.substr(at, end - at);
    // The sum is the last cell, so commas further left do not matter. In a line without a comma
    // both answers are the whole line, as npos + 1 is 0.
    const std::size_t comma = line.rfind(',');
    out += (sum ? line.substr(comma + 1) : line.substr(0, comma)) + "\n";
    at = end + 1;
  }
  return out;
}
std::string withoutSums(const std::string& csv) { return eachLine(csv, false); }
std::string sums(const std::string& csv) { return eachLine(csv, true); }

// Starts with a tax file of four tables and writes no history. The members are public because the
// case tables further down call them from lambdas outside the class.
class HistoryCommands : public ProgramFixture {
 public:
  HistoryCommands() { writeFile(taxPath(), fourTables()); }
  using ProgramFixture::taxPath;

  std::string dir() const { return (root.path() / "data").string() + "/"; }
  std::string historyPath() const { return root / "data/QUORBEL.HST"; }

  void import(const std::string& csv, std::time_t when, FileCalls calls = systemFileCalls()) {
    TaxStore store;
    // The calls, the clock and the name are set before open, so that they hold for everything the
    // store does from then on. The fixed clock makes the times in the output known.
    store.useCalls(std::move(calls));
    store.useClock([when] { return when; });
    store.recordWritesAs("--import t.csv");
    store.open(taxPath(), taxPath(), true);
    importTables(store, readTablesCsv(csv));
  }

  // Table 3 with field1 (and tax2) set to `amount`.
  void changeThree(double amount, std::time_t when, FileCalls calls = systemFileCalls()) {
    // The whole record is written, so a description changed earlier goes back to 01 SINGLE. An
    // amount of 4400 gives a tax2 of 440.
    TaxTableRecord three = sampleTable("01 SINGLE", 300);
    three.HeaderAmount1 = amount;
    three.Brackets[1].BaseTax = amount / 10;
    import(csvOf({{ 3, three }}), when, std::move(calls));
  }

  // An import killed as it writes its first record, the history already appended.
  void killedImport(const std::string& csv) {
    // The child imports with real writes to the journal and the history, but its first write to
    // the tax file ends it. _exit runs no destructors, so the store cannot tidy up, just as after
    // a kill.
    const pid_t child = ::fork();
    if (child == 0) {
      FileCalls dying = systemFileCalls();
      dying.pwrite = [](int, const void*, std::size_t, off_t) -> ssize_t { ::_exit(9); };
      FileCalls calls = forFile("QUORBEL.TAX", dying);
      try {
        import(csv, utc(20), calls);
      } catch (...) {
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only the dying write exits with 9; an import that finishes or throws exits with 0. A failed
    // ASSERT here returns from this helper, and the calling test goes on.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "the import was not killed";
    ASSERT_TRUE(fs::exists(root / "data/QUORBEL.JNL"));
  }

  CommandResult paytable(std::vector<std::string> words) {
    // The data directory goes last, behind the operands a test gives. Tests that need another
    // place call runPaytable themselves.
    words.push_back(dir());
    return runPaytable(words);
  }

  // Keeps the printed and parsed local times equal to the UTC times given to utc.
  TimeZone zone{"UTC"};
};

TEST_F(HistoryCommands, HistoryShowsSavesImportsAndAddedTablesOldestFirst) {
  // Two Downs from the first table and Enter open table 3. The description and field 2 are
  // changed, F10 saves, and Esc and Y end the program.
  ASSERT_EQ(run(join({{k::kDown, k::kDown, k::kEnter},
                      typed("03 single"),
                      {k::kEnter, k::kCtrlHome},
                      typed("1500"),
                      {k::kEnter, k::F(10), k::kEsc, 'Y'}})),
            0)
      << message;
  import(csvOf({{ 5, sampleTable("ADDED", 500) }}), utc(10));
  changeThree(4400, utc(11));
  const CommandResult all = paytable({"--history"});
  EXPECT_EQ(all.status, 0) << all.err;
  const std::string user = std::to_string(::geteuid()) + ")  ";
  EXPECT_NE(all.out.find(user + "screen\n"
                                "table 3 \"01 SINGLE\": description \"01 SINGLE      \" -> "
                                "\"03 SINGLE      \"\n"
                                "table 3 \"01 SINGLE\": field1 300 -> 1500\n\n"),
            std::string::npos)
      << all.out;
  EXPECT_NE(all.out.find("2026-01-15 10:00:00 UTC  "), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("--import t.csv\ntable 5 \"ADDED\": added: " +
                         csvRow(5, encodeRecord(sampleTable("ADDED", 500))).substr(0, 20)),
            std::string::npos)
      << all.out;
  EXPECT_LT(all.out.find("screen"), all.out.find("ADDED")) << "oldest first";
  // The name in quotes is the one before the write, so the write that turns 03 SINGLE back into 01
  // SINGLE is still listed under 03 SINGLE.
  EXPECT_NE(all.out.find("table 3 \"03 SINGLE\": description \"03 SINGLE      \" -> "
                         "\"01 SINGLE      \"\n"
                         "table 3 \"03 SINGLE\": field1 1500 -> 4400\n"),
            std::string::npos)
      << "the cells in the record's order: " << all.out;
  const CommandResult three = paytable({"--history", "3"});
  EXPECT_EQ(three.out.find("ADDED"), std::string::npos) << "only table 3: " << three.out;
  EXPECT_NE(three.out.find("field1 1500 -> 4400"), std::string::npos);
}

// A first operand of digits alone is a table; a directory of such a name is given as ./12.
TEST_F(HistoryCommands, DigitsAloneAreATableAndADirectoryOfThemIsGivenWithItsPath) {
  changeThree(4400, utc(10));
  // A second data directory whose name is digits alone, reached from the current directory.
  fs::copy(root / "data", root / "12");
  const CurrentDirectory here(root.path());
  const CommandResult directory = runPaytable({"--history", "./12"});
  EXPECT_EQ(directory.status, 0) << directory.err;
  EXPECT_NE(directory.out.find("field1 300 -> 4400"), std::string::npos);
  const CommandResult table = runPaytable({"--history", "12"});
  EXPECT_EQ(table.status, 1) << "table 12 of the current directory, which holds no tax file";
  // Both operands are given here: 12 is the table and ./12 the directory. Its history has writes,
  // but none to table 12.
  EXPECT_EQ(runPaytable({"--history", "12", "./12"}).out, "") << "table 12 has no writes";
  EXPECT_EQ(runPaytable({"--history", "./12", "./12"}).status, 1) << "a usage error";
}

TEST_F(HistoryCommands, AKilledImportIsLeftOutOfTheHistory) {
  changeThree(4400, utc(10));
  // Taken before the kill. The killed import has already appended its block, so equal bytes
  // afterwards show that the block was cut off and not just passed over in the output.
  const std::string before = readFile(historyPath());
  killedImport(csvOf({{1, sampleTable("KILLED", 9)}, {2, sampleTable("KILLED", 19)}}));
  const CommandResult shown = paytable({"--history"});
  EXPECT_EQ(shown.err.find("KILLED"), std::string::npos);
  EXPECT_EQ(shown.out.find("KILLED"), std::string::npos) << "the killed import is shown";
  EXPECT_TRUE(readFile(historyPath()) == before) << "the undo did not cut the history back";
}

TEST_F(HistoryCommands, AsOfGivesTheExportTakenThenWithTheSumsOfNow) {
  // exports[0] is the file before any write and exports[i + 1] the file after the write at
  // times[i], which is what exportThen counts by.
  std::vector<std::string> exports = {paytable({"--export"}).out};
  const std::time_t times[] = {utc(10), utc(11), utc(12)};
  for (int i = 0; i < 3; ++i) {
    changeThree(4400 + 100 * i, times[i]);
    exports.push_back(paytable({"--export"}).out);
  }
  import(csvOf({{ 5, sampleTable("ADDED", 500) }}), utc(13));
  const std::string now = paytable({"--export"}).out;
  // A write made at the very time asked for is included: 10:00 gives the first write and 11:00 the
  // second, while 10:59:59 still gives the first.
  struct {
    const char* time;
    std::size_t exportThen;
  } cases[] = {{"2026-01-15 10:00", 1},
               {"2026-01-15 10:59:59", 1},
               {"2026-01-15T11:00:00", 2},
               {"2026-01-15 12:30", 3}};
  for (const auto& c : cases) {
    const CommandResult asOf = paytable({"--export", "--as-of", c.time});
    ASSERT_EQ(asOf.status, 0) << c.time << ": " << asOf.err;
    EXPECT_EQ(withoutSums(asOf.out), withoutSums(exports[c.exportThen])) << c.time;
    // Table 5 was added at 13:00 and is in the present export but not in the earlier ones, so its
    // row is cut off; the + 1 keeps the newline of the row before it.
    EXPECT_EQ(sums(asOf.out), sums(now.substr(0, now.find("\n5,") + 1))) << "the sums of now";
    EXPECT_NE(asOf.err.find("table 5 \"ADDED\": added after"), std::string::npos) << asOf.err;
  }
  // A date alone reaches to the end of that day and so includes the write at 13:00.
  const CommandResult wholeDay = paytable({"--export", "--as-of", "2026-01-15"});
  EXPECT_EQ(wholeDay.out, now) << "the end of the day: every write of it";
}

TEST_F(HistoryCommands, AnAsOfExportImportedRestoresTheTablesAsAnEditMadeNow) {
  changeThree(4400, utc(10));
  const std::string then = paytable({"--export"}).out;
  changeThree(4500, utc(11));
  const CommandResult asOf = paytable({"--export", "--as-of", "2026-01-15 10:30"});
  ASSERT_EQ(asOf.status, 0) << asOf.err;
  writeFile(root / "asof.csv", asOf.out);
  // The dry run lists the cells that would change; the real import below must then bring back the
  // earlier export, sums included.
  const CommandResult dry = paytable({"--import", "--dry-run", root / "asof.csv"});
  EXPECT_EQ(dry.out,
            "table 3 \"01 SINGLE\": field1 4500 -> 4400\n"
            "table 3 \"01 SINGLE\": tax2 450 -> 440\n");
  const CommandResult imported = paytable({"--import", root / "asof.csv"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(paytable({"--export"}).out, then);
  EXPECT_NE(paytable({"--history"}).out.find("field1 4500 -> 4400"), std::string::npos)
      << "the history records it";
}

struct RefusalCase {
  const char* name;
  std::function<void(HistoryCommands&)> meddle;
  const char* time;
  // A part of the error text, enough to tell one refusal from the others.
  const char* said;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class AsOfRefused : public HistoryCommands, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AsOfRefused, WithAMessageAndNoTables) {
  changeThree(4400, utc(10));
  changeThree(4500, utc(11));
  // Runs after both writes, so it can change the tax file or the history behind the program's
  // back.
  GetParam().meddle(*this);
  const CommandResult asOf = paytable({"--export", "--as-of", GetParam().time});
  EXPECT_EQ(asOf.status, 1);
  // Nothing may reach the output, or a refused export could pass for a short one.
  EXPECT_EQ(asOf.out, "");
  EXPECT_NE(asOf.err.find(GetParam().said), std::string::npos) << asOf.err;
}

const RefusalCase kRefusals[] = {
    {"BeforeTheFirstWrite", [](HistoryCommands&) {}, "2026-01-15 09:59",
     "the history begins with a write at 2026-01-15 10:00:00 UTC"},
    {"AnotherProgramWroteTheTableSince",
     [](HistoryCommands& t) {
       std::string file = readFile(t.taxPath());
       // Table n starts at (n - 1) * kRecordBytes. Flipping a bit changes the byte whatever it
       // holds.
       file[2 * kRecordBytes + 20] ^= 1;  // in table 3's field1
       writeFile(t.taxPath(), file);
     },
     "2026-01-15 10:30", "another program wrote table 3 \"01 SINGLE\""},
    {"ADamagedHistory",
     [](HistoryCommands& t) {
       std::string history = readFile(t.historyPath());
       // The new text is as long as the old and still a number, so the block keeps its form and
       // only the check against its end line can tell.
       history.replace(history.find("4400"), 4, "4401");
       writeFile(t.historyPath(), history);
     },
     "2026-01-15 10:30", "does not match its end line"},
    {"ATimeThatIsNone", [](HistoryCommands&) {}, "2026-01-15 25:00", "is not a local time"},
};

INSTANTIATE_TEST_SUITE_P(Cases, AsOfRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A history planted by a user who may not write the file is not trusted to undo anything.
TEST_F(HistoryCommands, AsOfRefusesAHistoryWhoseOwnerMayNotWriteTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the history another owner";
  changeThree(4400, utc(10));
  ::chmod(taxPath().c_str(), 0644);
  ASSERT_EQ(::chown(historyPath().c_str(), 54321, 54321), 0);
  // 09:00 lies before the first write, which alone would be refused with another message; the
  // owner must be named instead.
  const CommandResult asOf = paytable({"--export", "--as-of", "2026-01-15 09:00"});
  EXPECT_EQ(asOf.status, 1);
  EXPECT_NE(asOf.err.find("QUORBEL.HST: it was made by user 54321, who may not write"),
            std::string::npos)
      << asOf.err;
  // Reading the history is still allowed, with a warning beside it.
  EXPECT_NE(paytable({"--history"}).err.find("what it says may not be so"), std::string::npos);
}

TEST_F(HistoryCommands, AsOfWithoutAnyWriteSinceIsTheFileAsItIs) {
  const std::string now = paytable({"--export"}).out;
  EXPECT_EQ(paytable({"--export", "--as-of", "2020-01-01"}).out, now) << "no history at all";
  changeThree(4400, utc(10));
  // The only write was made at exactly 10:00, so nothing has to be undone.
  EXPECT_EQ(paytable({"--export", "--as-of", "2026-01-15 10:00"}).out, paytable({"--export"}).out);
}

TEST_F(HistoryCommands, RecoverUndoesAnInterruptedWriteAndSaysWhatItDid) {
  const std::string original = readFile(taxPath());
  const CommandResult none = paytable({"--recover"});
  EXPECT_EQ(none.status, 0);
  EXPECT_NE(none.err.find("nothing to recover"), std::string::npos) << none.err;
  // Table 5 is not in the file of four tables, so the journal covers one changed and one new
  // table. Equal bytes below show that both were undone and the file has its old length.
  killedImport(csvOf({{1, sampleTable("KILLED", 9)}, {5, sampleTable("KILLED", 19)}}));
  const CommandResult undone = paytable({"--recover"});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_NE(undone.err.find("an interrupted write of 2 tables"), std::string::npos) << undone.err;
  EXPECT_EQ(readFile(taxPath()), original);
  EXPECT_FALSE(fs::exists(root / "data/QUORBEL.JNL"));
}

TEST_F(HistoryCommands, BackupIntoADirectoryTakesTheFileAndItsHistory) {
  changeThree(4400, utc(10));
  // The directory must exist for the backup to go into it under the file's own names; a
  // destination that is not there, as one.tax below, becomes the copy itself.
  fs::create_directories(root / "backup");
  const CommandResult backup = paytable({"--backup", root / "backup"});
  EXPECT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(readFile(root / "backup/QUORBEL.TAX"), readFile(taxPath()));
  EXPECT_EQ(readFile(root / "backup/QUORBEL.HST"), readFile(historyPath()));
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "backup"), fs::directory_iterator()), 2)
      << "no copy of a unique name left beside";
  EXPECT_EQ(paytable({"--backup", root / "one.tax"}).status, 0);
  EXPECT_EQ(readFile(root / "one.tax"), readFile(taxPath()));
}

TEST_F(HistoryCommands, BackupNeverWritesTheDataDirectory) {
  const std::string original = readFile(taxPath());
  // The directory, the tax file by name and a new name beside it are all refused, so the test is
  // of the place and not only of the file.
  for (const std::string& dest : {dir(), dir() + "QUORBEL.TAX", dir() + "OTHER.TAX"}) {
    const CommandResult refused = paytable({"--backup", dest});
    EXPECT_EQ(refused.status, 1) << dest;
    EXPECT_NE(refused.err.find("data directory"), std::string::npos) << refused.err;
  }
  // The link lies outside the data directory, so its path alone gives no reason to refuse; it has
  // to be followed to the tax file.
  fs::create_symlink(taxPath(), root / "link.tax");
  const CommandResult link = paytable({"--backup", root / "link.tax"});
  EXPECT_EQ(link.status, 1);
  EXPECT_NE(link.err.find("is the tax file itself"), std::string::npos) << link.err;
  EXPECT_EQ(readFile(taxPath()), original);
  // The one entry is the tax file: a refused backup leaves no partial copy behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "data"), fs::directory_iterator()), 1);
}

// Every backup taken while imports rewrite every table is one whole state.
TEST_F(HistoryCommands, EveryBackupDuringImportsIsOneWholeState) {
  // The two sets differ in every table, so a copy with tables from both equals neither state.
  std::vector<std::pair<int, TaxTableRecord>> a, b;
  for (int n = 1; n <= 4; ++n) {
    a.emplace_back(n, sampleTable("01 SINGLE", 1000 * n));
    b.emplace_back(n, sampleTable("02 SINGLE", 2000 * n));
  }
  import(csvOf(a), utc(1));
  const std::string stateA = readFile(taxPath());
  import(csvOf(b), utc(2));
  const std::string stateB = readFile(taxPath());
  const pid_t child = ::fork();
  if (child == 0) {
    for (int i = 0; i < 150; ++i) import(csvOf(i % 2 ? a : b), utc(3));
    ::_exit(0);
  }
  int backups = 0;
  // waitpid with WNOHANG gives 0 while the child runs, its id once it has ended and -1 after that.
  // The loop therefore lasts as long as the imports and makes at least 20 backups even if they
  // finish early.
  for (int status = 0; ::waitpid(child, &status, WNOHANG) == 0 || backups < 20; ++backups) {
    ASSERT_EQ(paytable({"--backup", root / "b.tax"}).status, 0);
    const std::string copy = readFile(root / "b.tax");
    ASSERT_TRUE(copy == stateA || copy == stateB) << "backup " << backups << " is neither state";
  }
  EXPECT_GE(backups, 20);
}

TEST_F(HistoryCommands, AWriteTheHistoryCannotTakeIsNotDone) {
  changeThree(4400, utc(10));
  const std::string tax = readFile(taxPath()), history = readFile(historyPath());
  // Only the history's writes fail; the tax file and the journal keep their real calls. The import
  // must throw and leave both files as they were, with no journal to undo later.
  EXPECT_THROW(changeThree(4500, utc(11), forFile("QUORBEL.HST", failingWrites(ENOSPC))),
               SystemError);
  EXPECT_EQ(readFile(taxPath()), tax);
  EXPECT_EQ(readFile(historyPath()), history);
  EXPECT_FALSE(fs::exists(root / "data/QUORBEL.JNL"));
}

}  // namespace

namespace {

// Central European time: 02:00 to 03:00 skipped on the last Sunday of March, 02:00 to 03:00 twice
// on the last Sunday of October (a rule glibc reads without the zone files).
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

struct TimeCase {
  const char* text;
  const char* instant;  // in UTC, or the part of the refusal
  bool refused;
};

class AsOfTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(AsOfTime, IsTheInstantItNamesOrRefused) {
  TimeZone zone(kCentralEurope);
  if (GetParam().refused) {
    // An exception of another type is not caught here and fails the test as well.
    try {
      asOfTime(GetParam().text);
      ADD_FAILURE() << GetParam().text << " was taken";
    } catch (const CommandError& error) {
      EXPECT_NE(std::string(error.what()).find(GetParam().instant), std::string::npos)
          << error.what();
    }
    return;
  }
  EXPECT_EQ(utcText(asOfTime(GetParam().text)), GetParam().instant) << GetParam().text;
}

// The zone is one hour ahead of UTC in winter and two in summer, so 14:00 is 13:00Z in January and
// 12:00Z in July. On 29 March the clock goes from 01:59:59 to 03:00, one second later in UTC,
// which leaves 02:30 without an instant; on 25 October 02:30 has two.
const TimeCase kTimes[] = {
    {"2026-01-15", "2026-01-15T22:59:59Z", false},  // the day's last second
    {"2026-01-15 14:00", "2026-01-15T13:00:00Z", false},
    {"2026-07-15T14:00:05", "2026-07-15T12:00:05Z", false},
    {"2026-03-29", "2026-03-29T21:59:59Z", false},  // a day of 23 hours
    {"2026-03-29 01:59:59", "2026-03-29T00:59:59Z", false},
    {"2026-03-29 03:00", "2026-03-29T01:00:00Z", false},
    {"2026-10-25 03:00", "2026-10-25T02:00:00Z", false},
    {"2026-03-29 02:30", "does not exist here", true},
    {"2026-10-25 02:30", "occurs twice here", true},
    {"2026-02-29", "is not a local time", true},
    {"2026-01-15 14", "is not a local time", true},
    {"2026-01-15 14:60", "is not a local time", true},
    {"15.01.2026", "is not a local time", true},
    {"2026-01-15 14:00 ", "is not a local time", true},
};

INSTANTIATE_TEST_SUITE_P(Texts, AsOfTime, ::testing::ValuesIn(kTimes), [](const auto& info) {
  // Test names take only letters and digits, and two texts that differ by a trailing blank alone
  // would become the same name, so the index goes in front.
  std::string name = std::to_string(info.index);
  for (const char c : std::string(info.param.text))
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name;
});

// --check's findings of a shared set-up; tests run as root can give files any owner and group.
struct SharingCase {
  const char* name;
  mode_t directory, tax, history;
  uid_t historyOwner;
  const char* finding;  // nothing expected when null
};

void PrintTo(const SharingCase& c, std::ostream* out) { *out << c.name; }

class SharingFindings : public HistoryCommands,
                        public ::testing::WithParamInterface<SharingCase> {};

// The findings of --check beyond those of the tables' brackets (the sample's amounts have many).
std::string beyondTheTables(const std::string& out) {
  // Each line of the input, the last one too, must end in a newline, as the search goes on from
  // end + 1.
  std::string lines;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    if (out.compare(at, 6, "table ") != 0) lines += out.substr(at, end + 1 - at);
    at = end + 1;
  }
  return lines;
}

constexpr gid_t kOperators = 4242;

TEST_P(SharingFindings, AreSaidWhereTheDirectoryIsShared) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files a group";
  changeThree(4400, utc(10));
  const std::string data = root / "data";
  for (const std::string& path : {data, taxPath(), historyPath()})
    ASSERT_EQ(::chown(path.c_str(), 0, kOperators), 0);
  // The loop above gave all three to root and the group; this changes the history's owner alone
  // and keeps its group.
  ASSERT_EQ(::chown(historyPath().c_str(), GetParam().historyOwner, kOperators), 0);
  ::chmod(data.c_str(), GetParam().directory);
  ::chmod(taxPath().c_str(), GetParam().tax);
  ::chmod(historyPath().c_str(), GetParam().history);
  const std::string found = beyondTheTables(paytable({"--check"}).out);
  // Without an expected finding the output must be empty; otherwise the finding must stand alone,
  // so one wrong mode does not bring a second message with it.
  if (!GetParam().finding) {
    EXPECT_EQ(found, "");
    return;
  }
  EXPECT_NE(found.find(GetParam().finding), std::string::npos) << found;
  EXPECT_EQ(std::count(found.begin(), found.end(), '\n'), 1) << found;
}

// The last four cases each change one thing in ASharedSetUp: the directory's mode, the tax file's,
// the history's or the history's owner. The expected text names the one that was changed.
const SharingCase kSharing[] = {
    {"ASingleUsersFiles", 0755, 0644, 0644, 0, nullptr},
    {"ASharedSetUp", 02775, 0664, 0664, 0, nullptr},
    {"ADirectoryTheGroupCannotWrite", 0755, 0664, 0664, 0,
     "the directory is not writable by group 4242, which may write"},
    {"ATaxFileTheGroupCannotWrite", 02775, 0644, 0664, 0,
     "QUORBEL.TAX: not writable by group 4242, which may write its directory"},
    {"AHistoryTheGroupCannotWrite", 02775, 0664, 0644, 0,
     "QUORBEL.HST: not writable by group 4242, which may write its directory"},
    {"AHistoryOfAnOwnerWhoMayNotWriteTheFile", 02775, 0664, 0664, 54321,
     "QUORBEL.HST: owned by uid 54321, who may not write"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SharingFindings, ::testing::ValuesIn(kSharing),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryCommands, CheckSaysAHistoryThatNoLongerMatchesTheFile) {
  changeThree(4400, utc(10));
  EXPECT_EQ(beyondTheTables(paytable({"--check"}).out), "");
  std::string file = readFile(taxPath());
  // The history is left as it is and the tax file changed under it, so the two disagree in table
  // 3.
  file[2 * kRecordBytes + 20] ^= 1;
  writeFile(taxPath(), file);
  const CommandResult check = paytable({"--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(beyondTheTables(check.out).find(
                "QUORBEL.HST: its writes did not leave what " + taxPath() +
                " holds in table 3 \"01 SINGLE\"; another program wrote them since"),
            std::string::npos)
      << beyondTheTables(check.out);
  writeFile(historyPath(), readFile(historyPath()) + "cell\t3\n");
  EXPECT_NE(paytable({"--check"}).out.find("QUORBEL.HST:6: "), std::string::npos)
      << "a damaged history";
  const CommandResult shown = paytable({"--history"});
  EXPECT_EQ(shown.status, 1);
  EXPECT_NE(shown.err.find("QUORBEL.HST:6: "), std::string::npos) << shown.err;
  EXPECT_NE(shown.out.find("field1 300 -> 4400"), std::string::npos) << "what can be read is shown";
}

// A history that this user could not append to stops the screen before the list and an import
// before it writes, as a read-only file does.
TEST_F(HistoryCommands, AHistoryThatCannotBeAppendedToIsSaidAtStartUp) {
  writeFile(root / "elsewhere.hst", "");
  // The link's target exists and can be written, so the refusal comes from its being a link.
  fs::create_symlink(root / "elsewhere.hst", historyPath());
  // No keys are given: the program must end with 1 before it waits for any.
  EXPECT_EQ(run({}), 1);
  EXPECT_NE(message.find("QUORBEL.HST: it is a link"), std::string::npos) << message;
  writeFile(root / "t.csv", csvOf({{3, sampleTable("X", 1)}}));
  const CommandResult import = paytable({"--import", root / "t.csv"});
  EXPECT_EQ(import.status, 1);
  EXPECT_NE(import.err.find("QUORBEL.HST: it is a link"), std::string::npos) << import.err;
  EXPECT_EQ(readFile(taxPath()), fourTables());
}

// A new history gets the tax file's permission bits and group whatever the umask.
TEST_F(HistoryCommands, ANewHistoryTakesTheTaxFilesGroupAndBits) {
  ::chmod(taxPath().c_str(), 0660);
  // Only root can give the file to a group it chooses, so the group is checked below under the
  // same condition.
  if (::geteuid() == 0) ::chown(taxPath().c_str(), 0, kOperators);
  // With this umask a newly created file loses all bits of group and others, so 0660 below can
  // only come from setting the mode afterwards. The umask belongs to the process and is put back
  // right after the write.
  const mode_t saved = ::umask(077);
  changeThree(4400, utc(10));
  ::umask(saved);
  struct stat st {};
  ASSERT_EQ(::stat(historyPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  if (::geteuid() == 0) {
    EXPECT_EQ(st.st_gid, kOperators);
  }
}

}  // namespace
