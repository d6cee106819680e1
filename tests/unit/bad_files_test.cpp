// Files the package or a disk could leave behind: empty, torn, overfull, full of amounts no
// one would type, and configurations that are short or out of range. Each one is listed, shown,
// edited and saved, and the saved record holds what was typed and, bit for bit, what was not.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/program_fixture.h"
#include "tests/support/scripted_console.h"

namespace k = key;

namespace {

using Limits = std::numeric_limits<double>;

const double kFirstLowerBound = std::bit_cast<double>(std::uint64_t{0x3F847AE140000000});

// Amounts no operator types, in the order they fill a record (and then again).
const double kOddAmounts[] = {
    Limits::quiet_NaN(),
    std::bit_cast<double>(std::uint64_t{0x7FF0000000000001}),  // signalling NaN
    std::bit_cast<double>(std::uint64_t{0xFFF8DEADBEEF0001}),  // negative NaN with a payload
    Limits::infinity(),
    -Limits::infinity(),
    -0.0,
    Limits::denorm_min(),
    -Limits::denorm_min(),
    std::bit_cast<double>(std::uint64_t{0x000FFFFFFFFFFFFF}),  // largest subnormal
    Limits::min(),
    1e308,
    -1e308,
    Limits::max(),
    -Limits::max(),
};

std::string recordWith(const std::string& description, const std::vector<double>& amounts) {
  return recordFile(taxRecord(description, [&](int k) { return amounts[k % amounts.size()]; }));
}

std::string oddRecord(const std::string& description, int shift) {
  std::vector<double> amounts(std::begin(kOddAmounts), std::end(kOddAmounts));
  std::rotate(amounts.begin(), amounts.begin() + shift % amounts.size(), amounts.end());
  return recordWith(description, amounts);
}

std::string recordOf(const std::string& file, int n) {
  return file.substr((n - 1) * kRecordBytes, kRecordBytes);
}

void putAmount(std::string& record, int k, double value) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) record[15 + 8 * k + i] = static_cast<char>(bits >> 8 * i);
}

void putDescription(std::string& record, const std::string& description) {
  record.replace(0, description.size(), description);
}

// Down to list line n, then Enter.
std::vector<KeyCode> choose(int n) {
  std::vector<KeyCode> keys(n - 1, k::kDown);
  keys.push_back(k::kEnter);
  return keys;
}

// A new description over the whole field, 99.5 into Field 1, every other field passed with
// Enter until the walk is back at the description, then F10 and leave.
std::vector<KeyCode> walkEveryField(const std::string& description) {
  return join({{k::kCtrlHome},
               typed(description),
               {k::kEnter, k::kCtrlHome},
               typed("99.5"),
               std::vector<KeyCode>(33, k::kEnter),
               {k::F(10), k::kEsc, 'Y'}});
}

// What walkEveryField stores over a record.
std::string walkedRecord(std::string record, const std::string& description) {
  putDescription(record, description + std::string(15 - description.size(), ' '));
  putAmount(record, 0, 99.5);
  putAmount(record, 4, kFirstLowerBound);
  return record;
}

class BadFiles : public ProgramFixture {
 protected:
  // Runs the keys over the tax file and the configuration (none: no such file), expects the
  // program to end normally and returns the tax file's bytes afterwards.
  std::string session(const std::string& tax, const std::optional<std::string>& cfg,
                      const std::vector<KeyCode>& keys) {
    writeFile(taxPath(), tax);
    if (cfg) writeFile(configPath(), *cfg);
    EXPECT_EQ(run(keys), 0) << message;
    EXPECT_EQ(console.keysLeft(), 0u);
    for (const auto& cursor : console.cursors()) {
      EXPECT_TRUE(cursor.row >= 0 && cursor.row < kScreenRows && cursor.column >= 0 &&
                  cursor.column <= kScreenColumns)
          << cursor.row << "," << cursor.column;
    }
    return taxBytes();
  }
};

TEST_F(BadFiles, EmptyTaxFileGetsItsFirstTable) {
  std::string after = session("", configWith(2, 0x1F),
                              join({{k::kEnter},
                                    typed("01 single"),
                                    {k::kEnter},
                                    typed("1234.5"),
                                    {k::F(10), k::kEsc, 'Y'}}));
  std::string expected(kRecordBytes, '\0');
  putDescription(expected, "01 SINGLE");
  putAmount(expected, 0, 1234.5);
  EXPECT_EQ(differences(after, expected), "");
}

// The add line's table starts from zero bytes, whatever a torn last record holds; its save
// writes the whole record over the torn one.
TEST_F(BadFiles, TornRecordIsOfferedAsTheAddLineAndOverwrittenByANewTable) {
  const std::string torn = recordWith("\x01\x1B[2J\x7F\xFF", {-1.5e70}).substr(0, 200);
  writeFile(taxPath(), torn);
  writeFile(configPath(), configWith(2, 0x1F));
  console.addKeys({k::kEnter});
  EXPECT_THROW(run({}), ScriptExhausted);
  EXPECT_EQ(rowBytes(8, 18, 32), std::string(15, '\0'));
  EXPECT_EQ(rowText(6, 47, 75), "    0.00    Field 2:     0.00");
  EXPECT_EQ(rowText(12, 9, 76),
            "     0.00           0.00            0.00         0.00           0.00");
  std::string after =
      session(torn, configWith(2, 0x1F), join({{k::kEnter}, walkEveryField("01 TORN")}));
  EXPECT_EQ(app.TableList[1], " 1  01 TORN        ");
  EXPECT_EQ(differences(after, walkedRecord(std::string(kRecordBytes, '\0'), "01 TORN")), "");
}

TEST_F(BadFiles, HundredAndFiftyTablesKeepEveryTableAfterTheHundredth) {
  std::string tax;
  for (int n = 1; n <= 150; ++n) tax += oddRecord(std::to_string(n) + " SINGLE", n);
  std::string after = session(tax, configWith(2, 0x1F),
                              join({{k::kEnd, k::kEnter}, walkEveryField("00 ALL HUNDRED")}));
  std::string expected = tax;
  expected.replace(99 * kRecordBytes, kRecordBytes,
                   walkedRecord(recordOf(tax, 100), "00 ALL HUNDRED"));
  EXPECT_EQ(differences(after, expected), "");
  EXPECT_EQ(app.TableList[100], " 10000 ALL HUNDRED ");
}

TEST_F(BadFiles, AmountsNoOneTypesAreShownPassedOverAndKeptBitForBit) {
  std::string tax;
  for (int n = 1; n <= 14; ++n) tax += oddRecord("0" + std::to_string(n % 10) + " MARRIED", n);
  for (int n : {1, 3, 8, 14}) {
    SCOPED_TRACE(n);
    std::string after =
        session(tax, configWith(2, 0x1F), join({choose(n), walkEveryField("05 ALL ODD")}));
    std::string expected = tax;
    expected.replace((n - 1) * kRecordBytes, kRecordBytes,
                     walkedRecord(recordOf(tax, n), "05 ALL ODD"));
    EXPECT_EQ(differences(after, expected), "");
    app.TableNumber = 0;
  }
}

TEST_F(BadFiles, TypedAmountsReplaceOddOnes) {
  const std::string tax = oddRecord("STATE", 0);
  // Field 1 holds a NaN, Field 2 a signalling NaN, Field 3 a negative NaN, Field 4 infinity.
  std::string after = session(tax, configWith(2, 0x1F),
                              join({{k::kEnter, k::kEnter, k::kCtrlHome},
                                    typed("1"),
                                    {k::kEnter, k::kCtrlHome},
                                    typed("0.25"),
                                    {k::kEnter, k::kCtrlHome},
                                    typed("99999.99"),
                                    {k::kEnter, k::kCtrlHome},
                                    {k::F(10), k::kEsc, 'Y'}}));
  std::string expected = tax;
  putAmount(expected, 0, 1);
  putAmount(expected, 1, 0.25);
  putAmount(expected, 2, 99999.99);
  putAmount(expected, 3, 0);  // blanked and saved: an empty field reads as 0
  EXPECT_EQ(differences(after, expected), "");
}

struct ConfigCase {
  const char* what;
  std::string bytes;
};

void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.what; }

class BadConfigs : public BadFiles, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(BadConfigs, ProgramRunsAndSavesWithTheConfigurationAsItIs) {
  const std::string tax = fourTables() + oddRecord("05 ALL", 3);
  for (int n : {2, 5}) {
    SCOPED_TRACE(n);
    std::string after =
        session(tax, GetParam().bytes, join({choose(n), walkEveryField("07 SINGLE")}));
    std::string expected = tax;
    expected.replace((n - 1) * kRecordBytes, kRecordBytes,
                     walkedRecord(recordOf(tax, n), "07 SINGLE"));
    EXPECT_EQ(differences(after, expected), "");
    EXPECT_EQ(readFile(configPath()), GetParam().bytes);
    app.TableNumber = 0;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BadConfigs,
                         ::testing::Values(ConfigCase{"empty", ""}, ConfigCase{"one byte", "\xFF"},
                                           ConfigCase{"170 bytes", std::string(170, '\xFF')},
                                           ConfigCase{"style -1", configWith(-1, 255)},
                                           ConfigCase{"style 6", configWith(6, 255)},
                                           ConfigCase{"style 255", configWith(255, 255)},
                                           ConfigCase{"colour words -1", configWith(-1, -1)}),
                         CaseName());

}  // namespace

// A table whose texts run past the window, to column 80 and onto the next row: when the
// operator leaves it and opens another, none of them stays on the screen.
TEST_F(BadFiles, TextsOfTheLastTableLeaveNothingOnTheNext) {
  TaxTableRecord wide = sampleTable("01 ALL WIDE", 1);
  wide.HeaderAmount2 = 123456789;  // to column 80
  wide.Brackets[9] = {1e20, -1e20, 1e20};
  std::string tax = recordFile(wide) + recordFile(sampleTable("02 ALL NARROW", 2));
  writeFile(taxPath(), tax);
  writeFile(configPath(), configWith(2, 0x1F));
  console.addKeys({k::kEnter});
  console.addAction([&] { EXPECT_EQ(rowText(6, 79, 80), "00") << "the text runs to column 80"; });
  console.addKeys({k::kEsc, 'N', k::kDown, k::kEnter});
  EXPECT_THROW(run({}), ScriptExhausted);
  EXPECT_EQ(app.TableNumber, 2);
  EXPECT_EQ(differencesFromAFreshForm({8, 18, 15}), "");
}
