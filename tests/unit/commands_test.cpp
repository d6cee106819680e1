// The command line's commands as a script runs them: what they print, their exit status and
// their messages, over real files.
#include "commands/commands.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "command_run.h"
#include "commands/csv.h"
#include "store/taxrecord.h"
#include "tests/support/builders.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::string_literals;

// The help text is searched for each of these; an option added to the program needs its entry here
// to be covered.
const char* const kOptions[] = {"--help",   "-h",      "--version", "--export",
                                "--import", "--check", "--calc"};

// The first word after the program's name decides alone: --check behind a directory does not make
// a command line, and neither does a bare program name.
TEST(CommandLineTest, AnOptionFirstIsACommandAnythingElseADataDirectory) {
  const char* command[] = {"paytable", "--check"};
  const char* directory[] = {"paytable", "C:\\DATA\\", "--check"};
  const char* nothing[] = {"paytable"};
  EXPECT_TRUE(isCommandLine(2, command));
  EXPECT_FALSE(isCommandLine(3, directory));
  EXPECT_FALSE(isCommandLine(1, nothing));
}

TEST(CommandLineTest, HelpListsEveryCommandAndVersionComesFromTheBuild) {
  for (const char* help : {"--help", "-h"}) {
    CommandResult result = runPaytable({help});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    for (const char* option : kOptions) EXPECT_NE(result.out.find(option), std::string::npos);
  }
  CommandResult version = runPaytable({"--version"});
  EXPECT_EQ(version.status, 0);
  // The number is the one runPaytable hands to runCommand, which shows that the command prints its
  // caller's version and holds none of its own.
  EXPECT_EQ(version.out, "paytable 9.8.7\n");
}

TEST(CommandLineTest, WrongWordsAreRefusedWithTheUsage) {
  // Words, exit status, message. A misused --check answers 2 because its 1 means that there are
  // findings; the other commands here answer 1. The values -1 and 1e3 are refused for --wait
  // although a general number parser would take both.
  const std::tuple<std::vector<std::string>, int, std::string> cases[] = {
      {{"-x"}, 1, "paytable: unknown option \"-x\"; paytable --help lists the commands\n"},
      {{"--help", "more"}, 1, "paytable: usage: paytable --help\n"},
      {{"--import"},
       1,
       "paytable: usage: paytable --import [--dry-run] [--wait SECONDS] FILE [DIR]\n"},
      {{"--import", "--wait"},
       1,
       "paytable: usage: paytable --import [--dry-run] [--wait SECONDS] FILE [DIR]\n"},
      {{"--import", "--dry-run", "--dry-run", "x.csv"},
       1,
       "paytable: usage: paytable --import [--dry-run] [--wait SECONDS] FILE [DIR]\n"},
      {{"--import", "--wait", "x", "x.csv"},
       1,
       "paytable: --wait: \"x\" is not a number of seconds\n"},
      {{"--calc", "3"}, 1, "paytable: usage: paytable --calc TABLE WAGE [DIR]\n"},
      {{"--import", "--wait", "-1", "x.csv"},
       1,
       "paytable: --wait: \"-1\" is not a number of seconds\n"},
      {{"--import", "--wait", "1e3", "x.csv"},
       1,
       "paytable: --wait: \"1e3\" is not a number of seconds\n"},
      {{"--check", "a", "b"}, 2, "paytable: usage: paytable --check [DIR]\n"},
  };
  for (const auto& [words, status, message] : cases) {
    CommandResult result = runPaytable(words);
    EXPECT_EQ(result.status, status) << words[0];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message);
  }
}

// A data directory "Data" under a temporary root that stands for the drive's root.
class CommandTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so root already exists although it is declared last.
  // GoogleTest makes a new fixture for each test, so a test may tear or replace the tax file
  // without touching the next one.
  CommandTest() { writeFile(root / "Data/QUORBEL.TAX", fourTables()); }
  std::string taxPath() const { return root / "Data/QUORBEL.TAX"; }
  CommandResult run(const std::vector<std::string>& words, const std::string& input = "") {
    return runPaytable(words, input, root.path().string());
  }
  TempDir root;
};

TEST_F(CommandTest, TheDataDirectoryIsFoundWhateverItsCaseAndSeparator) {
  // The directory's exact spelling gives the output that every other spelling must match byte for
  // byte.
  const std::string expected = run({"--export", "C:\\Data\\"}).out;
  // Stops here if the export is not a real one; otherwise a run of empty outputs would compare
  // equal below and pass.
  ASSERT_NE(expected.find("\r\n4,\"02 MARRIED     \","), std::string::npos);
  for (const std::string dir : {"C:\\DATA", "c:/data/", "/DATA", "\\data"}) {
    CommandResult result = run({"--export", dir});
    EXPECT_EQ(result.status, 0) << dir << ": " << result.err;
    EXPECT_EQ(result.out, expected) << dir;
  }
  // From inside the directory, no argument and a bare drive letter both mean the current
  // directory, as they do in DOS.
  CurrentDirectory here(root.path() / "Data");
  EXPECT_EQ(run({"--export"}).out, expected);
  EXPECT_EQ(run({"--export", "C:"}).out, expected);
}

TEST_F(CommandTest, AMissingTaxFileIsAnErrorAndIsNeverCreated) {
  // The message repeats the path as it was typed, in capitals, although the directory on disk is
  // "empty". The reason comes from strerror because its wording belongs to the C library.
  const std::string missing = ": C:\\EMPTY\\QUORBEL.TAX: "s + std::strerror(ENOENT) + "\n";
  std::filesystem::create_directory(root.path() / "empty");
  const std::tuple<std::vector<std::string>, int, std::string> cases[] = {
      {{"--export", "C:\\EMPTY"}, 1, "cannot open"},
      {{"--check", "C:\\EMPTY"}, 2, "cannot open"},
      {{"--calc", "1", "100", "C:\\EMPTY"}, 1, "cannot open"},
      {{"--import", "-", "C:\\EMPTY"}, 1, "cannot open for writing"},
  };
  for (const auto& [words, status, what] : cases) {
    // A sound header on standard input keeps the --import case from failing over its CSV, so the
    // tax file is what it stops at.
    CommandResult result = run(words, csvHeader(false) + "\r\n");
    EXPECT_EQ(result.status, status) << words[0];
    EXPECT_EQ(result.err, "paytable: " + what + missing) << words[0];
  }
  // Looks at the whole directory, so a journal or history left behind would fail the test as a new
  // tax file would.
  EXPECT_TRUE(std::filesystem::is_empty(root.path() / "empty"));
}

TEST_F(CommandTest, CalcPrintsTheTaxAndItsBracket) {
  // The wage is 1000 - 331 = 669 over the bracket's bound; 669 x 3.33 is 2227.77, and with the
  // base tax of 332 that makes 2559.77.
  CommandResult result = run({"--calc", "3", "1000", "C:\\DATA\\"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Over table 3's last bracket: 332 and 333 per cent of the excess over 331.
  EXPECT_EQ(result.out, "2559.77 (bracket 10)\n");
  // Each message names the word at fault. 1e300 is told apart from text that is no wage: it reads
  // as a number and is refused for its size.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--calc", "5", "100", "C:\\DATA\\"},
       "paytable: no table 5: C:\\DATA\\QUORBEL.TAX: it holds 4 tables\n"},
      {{"--calc", "x", "100", "C:\\DATA\\"}, "paytable: --calc: \"x\" is not a table number\n"},
      {{"--calc", "3", "1,000", "C:\\DATA\\"},
       "paytable: --calc: \"1,000\" is not an annual wage\n"},
      {{"--calc", "3", "-5", "C:\\DATA\\"}, "paytable: --calc: \"-5\" is not an annual wage\n"},
      {{"--calc", "3", "1e300", "C:\\DATA\\"},
       "paytable: --calc: \"1e300\" has more than 15 digits before the point, more than any wage "
       "the form holds\n"},
  };
  for (const auto& [words, message] : refused) {
    CommandResult r = run(words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message);
  }
  TaxTableRecord broken = sampleTable("01 SINGLE", 300);
  // Index 9 is bracket 10, the one a wage of 1000 falls in, so the calculation has to use the NaN.
  broken.Brackets[9].BaseTax = NAN;
  std::string file = fourTables();
  // Records follow each other without a file header, so table 3 starts after two of them; a
  // replacement of equal length leaves table 4 in its place.
  file.replace(2 * kRecordBytes, kRecordBytes, recordFile(broken));
  writeFile(taxPath(), file);
  CommandResult r = run({"--calc", "3", "1000", "C:\\DATA\\"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "paytable: table 3, bracket 10: the base tax is not a number\n");
}

TEST_F(CommandTest, CheckReportsEachFindingAndAnswersWithItsStatus) {
  CommandResult result = run({"--check", "C:\\DATA\\"});
  // Findings are the command's result, so they go to standard output with status 1 and standard
  // error stays empty. Bracket 1 has the bound 304, base tax 305 and 306 per cent; up to bracket
  // 2's bound of 307 that is 305 + 3 x 3.06 = 314.18.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
  // The test tables' amounts all rise by one: bracket 2's base tax is not bracket 1 continued.
  EXPECT_NE(result.out.find("table 3 \"01 SINGLE\": bracket 2: the base tax 308 does not continue "
                            "bracket 1: 314.18 expected\n"),
            std::string::npos)
      << result.out;
  // An empty file holds no tables and is sound, status 0, unlike a missing one, which answers 2.
  writeFile(taxPath(), "");
  result = run({"--check", "C:\\DATA\\"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
}

TEST_F(CommandTest, ImportFromStandardInputOrAFile) {
  TaxTableRecord table = sampleTable("03 ALL", 5);
  // The row's number picks the table, not its description: this one lands on table 2, which exists
  // and so counts as changed.
  const std::string csv = csvHeader(false) + "\r\n" + csvRow(2, encodeRecord(table), false);
  CommandResult result = run({"--import", "-", "C:\\DATA\\"}, csv);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "paytable: 1 table changed, 0 added, 0 unchanged\n");
  std::string expected = fourTables();
  // Table 2 begins one record into the file. Comparing the whole file also shows that tables 1, 3
  // and 4 kept their bytes.
  expected.replace(kRecordBytes, kRecordBytes, recordFile(table));
  EXPECT_EQ(readFile(taxPath()), expected);

  // Table 5 is the next free number after four, so the row is added at the end. An all-zero record
  // must survive the way through CSV unchanged, and a header ending in LF alone is accepted.
  writeFile(root / "new.csv", csvHeader(false) + "\n" + csvRow(5, RecordBytes{}, false));
  result = run({"--import", root / "new.csv", "C:\\DATA\\"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readFile(taxPath()), expected + std::string(kRecordBytes, '\0'));
}

TEST_F(CommandTest, ARefusedCsvNamesItsLineAndChangesNothing) {
  const std::string header = csvHeader(false) + "\r\n";
  // This row would blank table 1. It stands before the bad line in the cases, so an unchanged file
  // shows that nothing is written until the whole CSV has been accepted.
  const std::string good = csvRow(1, RecordBytes{}, false);
  const std::pair<std::string, std::string> cases[] = {
      {header + good + csvRow(6, RecordBytes{}, false),
       ":3: table 6 is further on than 5, the next free number"},
      {header + good + csvRow(1, RecordBytes{}, false),
       ":3: table 1 is named twice (first on line 2)"},
      {header + good + "2,x\r\n", ":3: 36 columns expected, 2 found: \"2,x\""},
      {"table\r\n" + good,
       ":1: the header is not \"table,description,field1,...,percent10\" with or without \",sum\""},
      {header + good + "2,\"\x1B[31m" + good.substr(3),
       ":3: description: U+001B is not a code page 437 glyph"},
  };
  for (const auto& [csv, message] : cases) {
    writeFile(root / "bad.csv", csv);
    CommandResult result = run({"--import", root / "bad.csv", "C:\\DATA\\"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "paytable: " + root / "bad.csv" + message + "\n");
    EXPECT_EQ(readFile(taxPath()), fourTables());
  }
  CommandResult missing = run({"--import", root / "none.csv", "C:\\DATA\\"});
  EXPECT_EQ(missing.err,
            "paytable: cannot open: " + root / "none.csv: " + std::strerror(ENOENT) + "\n");
}

// Bytes after the last whole table, and more tables than the package reads: --export writes the
// whole tables, all of them, and says so; --check reports it as a finding.
TEST_F(CommandTest, ExportAndCheckOfATornOrOversizedFile) {
  std::string torn = fourTables();
  torn.resize(3 * kRecordBytes + 139);
  // The test tables' base taxes do not continue: only the size counts.
  std::string many;
  many.reserve(32768u * kRecordBytes);
  for (int n = 0; n < 32768; ++n) many += recordFile(encodeRecord(TaxTableRecord{}));
  struct Case {
    // A reference, to spare a copy of a file of 32768 records; both strings are declared before
    // the cases and outlive them.
    const std::string& file;
    std::string lastRow;  // how the export's last row begins
    std::string finding;
    std::string exportSays;  // after the finding, on the export's standard error
  };
  // The torn file loses its last bytes in the export, so the message adds that they are not
  // exported. The oversized one is exported in full and gets the finding alone.
  const Case cases[] = {
      {torn, "3,", "C:\\DATA\\QUORBEL.TAX: 139 bytes after table 3 are not a whole table",
       "; not exported"},
      {many, "32768,",
       "C:\\DATA\\QUORBEL.TAX: 32768 tables; the package reads only the first 32767", ""},
  };
  for (const Case& c : cases) {
    writeFile(taxPath(), c.file);
    CommandResult result = run({"--export", "C:\\DATA\\"});
    EXPECT_EQ(result.status, 0);
    // The header and one line for each whole table: the division drops the 139 stray bytes, so the
    // torn file gives 3 + 1 = 4 lines.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'),
              static_cast<long>(c.file.size() / kRecordBytes + 1));
    // The output's own last CR LF starts at size - 2. Searching back from size - 3 passes over it
    // and finds the one that ends the row before; 2 more is where the last row begins.
    const std::size_t last = result.out.rfind("\r\n", result.out.size() - 3) + 2;
    EXPECT_EQ(result.out.substr(last, c.lastRow.size()), c.lastRow);
    EXPECT_EQ(result.err, "paytable: " + c.finding + c.exportSays + "\n");
    result = run({"--check", "C:\\DATA\\"});
    EXPECT_EQ(result.status, 1);
    // The newline in front requires the finding to be a line of its own, after those of the
    // tables.
    EXPECT_NE(result.out.find("\n" + c.finding + "\n"), std::string::npos) << result.out;
  }
}

// An input without end ends with a message, not with all of memory.
TEST_F(CommandTest, ALineLongerThanAnyRowOrEndlessLinesAreRefusedAsTheyAreRead) {
  // This input has no line end and no end of file, so the limit has to act while the line is being
  // read.
  CommandResult result = run({"--import", "/dev/zero", "C:\\DATA\\"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "paytable: /dev/zero:1: the line is longer than 64 KiB, more than any table's row\n");
  result =
      run({"--import", "-", "C:\\DATA\\"}, csvHeader() + "\r\n" + std::string(70000, ' ') + "\r\n");
  EXPECT_EQ(result.err,
            "paytable: standard input:2: the line is longer than 64 KiB, more than any table's "
            "row\n");
  // A sheet of 600 tables saved with old Mac line ends: one line of more than 64 KiB.
  std::string oldMac = csvHeader() + "\r";
  for (int n = 1; n <= 600; ++n) oldMac += csvRow(n, RecordBytes{});
  // Rows end in CR LF, so removing the LFs leaves CR alone. The single line is also too long, but
  // the message must give the cause that the user can mend.
  std::erase(oldMac, '\n');
  result = run({"--import", "-", "C:\\DATA\\"}, oldMac);
  EXPECT_EQ(result.err,
            "paytable: standard input:1: the lines end in CR alone; save it with CR LF or LF line "
            "ends\n");
  result = run({"--import", "-", "C:\\DATA\\"}, csvHeader() + std::string(65536, '\n') + "1");
  EXPECT_EQ(result.err,
            "paytable: standard input:65537: more than 65536 lines, twice as many as the most "
            "tables a file holds\n");
  // One look is enough for the four refusals, since nothing between them writes the file anew.
  EXPECT_EQ(readFile(taxPath()), fourTables());
}

TEST_F(CommandTest, AFailedWriteOfStandardOutputIsAnError) {
  // On Linux this device opens normally and fails each write with ENOSPC. Output held in the stdio
  // buffer may fail only when it is flushed, so the status can be right only if the command
  // flushes before it answers.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  CapturedStream err;
  const int status =
      runCommand({"--export", "C:\\DATA\\"}, "1", {stdin, full, err.file(), root.path().string()});
  std::fclose(full);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err.text(),
            "paytable: cannot write: standard output: "s + std::strerror(ENOSPC) + "\n");
}

}  // namespace
