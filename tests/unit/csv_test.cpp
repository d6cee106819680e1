// The CSV texts of tables: amounts that read back bit for bit, descriptions as glyphs with the
// three blanks told apart, and every way a CSV is refused naming its line.
#include "commands/csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>

#include "commands/fingerprint.h"
#include "store/amount_digits.h"
#include "store/csv_fields.h"
#include "tests/support/builders.h"
#include "tests/support/case_name.h"

namespace {

using namespace std::string_literals;

// Infinities, NaN payloads and the edges of the denormals have no handy literal, so the tests give
// them as bits. The bit_cast copies the pattern unchanged, while a numeric cast would turn the
// integer into the double of the same value.
double fromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }
// Comparing bits is stricter than comparing doubles: == takes 0 and -0 for the same and finds a
// NaN unequal to itself, so neither could be checked with it.
std::uint64_t bitsOf(double x) { return std::bit_cast<std::uint64_t>(x); }

// One amount and its text, checked both ways: the value must be written as this text, and this
// text must read back as the value.
struct AmountCase {
  const char* what;
  double value;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AmountCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const AmountCase& c, std::ostream* out) { *out << c.what; }

// The cases sit on both sides of the layout's limits: 1e-6 and 1e20 are the last written plainly,
// 1e-7 and 1e21 the first with an exponent. A quiet NaN names only the bits below its quiet bit,
// so 0x7FF8000000000ABC is nan(0xabc) and the bare 0x7FF8000000000000 is nan. A signalling one has
// the quiet bit clear and always shows its payload.
const AmountCase kAmountCases[] = {
    {"zero", 0.0, "0"},
    {"negative zero", -0.0, "-0"},
    {"whole", 41050, "41050"},
    {"cents", 7517.5, "7517.5"},
    {"sum with a long tail", 0.1 + 0.2, "0.30000000000000004"},
    {"first lower bound", fromBits(0x3F847AE140000000), "0.009999999776482582"},
    {"millionth", 1e-6, "0.000001"},
    {"below a millionth", 1e-7, "1e-7"},
    {"last plain", 1e20, "100000000000000000000"},
    {"first exponent", 1e21, "1e+21"},
    {"negative", -1234.5, "-1234.5"},
    {"smallest denormal", fromBits(1), "5e-324"},
    {"largest denormal", fromBits(0x000FFFFFFFFFFFFF), "2.225073858507201e-308"},
    {"largest", fromBits(0x7FEFFFFFFFFFFFFF), "1.7976931348623157e+308"},
    {"above two to the 53", 9007199254740993.0 * 2, "18014398509481984"},
    {"infinity", fromBits(0x7FF0000000000000), "inf"},
    {"minus infinity", fromBits(0xFFF0000000000000), "-inf"},
    {"default NaN", fromBits(0x7FF8000000000000), "nan"},
    {"negative NaN", fromBits(0xFFF8000000000000), "-nan"},
    {"NaN with a payload", fromBits(0x7FF8000000000ABC), "nan(0xabc)"},
    {"signalling NaN", fromBits(0x7FF0000000000001), "snan(0x1)"},
    {"negative signalling NaN", fromBits(0xFFF4000000000000), "-snan(0x4000000000000)"},
};

// Only the TEST_P below runs on this fixture. The plain TESTs that share its name derive from
// ::testing::Test and do not clash with it, since the instantiated suite is registered under the
// prefix Cases/.
class AmountTextTest : public ::testing::TestWithParam<AmountCase> {};

// The exact text matters as well as the way back: a longer text such as 7517.50 would read back to
// the same bits and still not be the shortest.
TEST_P(AmountTextTest, IsShortestAndReadsBackAsTheSameBits) {
  const AmountCase& c = GetParam();
  EXPECT_EQ(amountText(c.value), c.text);
  std::optional<double> back = amountFromText(c.text);
  // An assertion and not an expectation, because the next line dereferences the optional, which is
  // undefined when it is empty.
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(bitsOf(*back), bitsOf(c.value));
}

INSTANTIATE_TEST_SUITE_P(Cases, AmountTextTest, ::testing::ValuesIn(kAmountCases), CaseName());

// Raw 64-bit patterns reach what arithmetic seldom gives: denormals, both signs, and, about once
// in 2048 draws, an exponent of all ones, which is an infinity or a NaN. That makes some ten of
// them in the 20000. The seed is fixed and the generator's sequence is set by the standard, so a
// failure comes back on the next run.
TEST(AmountTextTest, AnyBitsReadBackExactly) {
  std::mt19937_64 random(14);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    const std::string text = amountText(fromBits(bits));
    std::optional<double> back = amountFromText(text);
    ASSERT_TRUE(back.has_value()) << text;
    ASSERT_EQ(bitsOf(*back), bits) << text;
  }
}

// Amounts of a few decimals, as tables hold them: their own digits, which are the shortest text
// since below 1e9 the doubles lie far closer together than a millionth.
TEST(AmountTextTest, FewDecimalsAreWrittenAsTheirDigits) {
  std::mt19937_64 random(15);
  // Indexed by the number of decimals, with the 1 at the front so that powers[2] is 100. These
  // powers are exact as doubles, which the division below relies on.
  const double powers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
  for (int i = 0; i < 20000; ++i) {
    const int places = 1 + static_cast<int>(random() % 6);
    // From 1 to 1e9, so never zero: the stripping of zeros below always leaves a digit that is not
    // 0.
    const long long scaled = 1 + static_cast<long long>(random() % 1'000'000'000);
    std::string digits = std::to_string(scaled);
    // Pads until one digit is left in front of the point. With scaled 7 and 3 places, "7" gets 3 +
    // 1 - 1 = 3 zeros and becomes "0007", which the next step splits into "0.007".
    if (digits.size() <= static_cast<std::size_t>(places))
      digits.insert(0, places + 1 - digits.size(), '0');
    // The last places digits go behind the point. The zeros stripped afterwards can only be
    // decimals, because the point stops the loop: 10000 with 2 places is "100.00", then "100.",
    // and keeps the zeros of its 100.
    std::string text =
        digits.substr(0, digits.size() - places) + "." + digits.substr(digits.size() - places);
    while (text.back() == '0') text.pop_back();
    // A point with nothing behind it goes as well, since a whole amount is written without one.
    if (text.back() == '.') text.pop_back();
    // Numerator and power are both exact, so the division rounds once and gives the double nearest
    // to the decimal. Multiplying by 0.01 and the like would round twice and could land on a
    // neighbour, whose shortest text is longer.
    ASSERT_EQ(amountText(static_cast<double>(scaled) / powers[places]), text);
  }
}

// Short decimals, read the fast way, give the very bits from_chars gives: whatever their
// digits, wherever the point, past the exact range too.
TEST(AmountTextTest, ShortDecimalsReadAsFromCharsReadsThem) {
  std::mt19937_64 random(17);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    // One to twenty digits: 2 to the 53 has sixteen and the largest 64-bit integer twenty, so the
    // draws fall on both sides of what a double holds exactly and of what an integer can gather.
    const int digits = 1 + static_cast<int>(random() % 20);
    for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
    // Three texts in four get a point, anywhere from before the first digit to behind the last, so
    // ".5" and "5." come up too. Both are numbers to from_chars.
    if (random() % 4 != 0) text.insert(random() % (text.size() + 1), ".");
    double expected = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
    const std::optional<double> read = amountFromText(text);
    // Accepting has to agree before the value does: from_chars may stop early and still report no
    // error, so its end is compared with the end of the text.
    ASSERT_EQ(read.has_value(), error == std::errc() && end == text.data() + text.size()) << text;
    if (read) {
      ASSERT_EQ(bitsOf(*read), bitsOf(expected)) << text;
    }
  }
}

// The same within the rows of a CSV, where the reading takes eight bytes at a time: whatever the
// count of digits on either side of the point, up to and past the eight of one load.
TEST(CsvReaderTest, ShortDecimalsInRowsReadAsFromCharsReadsThem) {
  std::mt19937_64 random(29);
  constexpr int kRows = 4000;
  // One flat list, row after row: amount k of the row at index r lies at r * kAmountCount + k.
  std::vector<double> expected;
  std::string csv = csvHeader() + "\r\n";
  // Table numbers start at 1 and run on without a repeat, because the reading refuses a table 0
  // and a table named twice. The 4000 rows stay below the limit of 32767.
  for (int row = 1; row <= kRows; ++row) {
    csv += std::to_string(row) + ",\"ONE\"";
    for (int k = 0; k < kAmountCount; ++k) {
      std::string text;
      // Up to seventeen digits, so that with the point put in at random either side may hold fewer
      // than eight, just eight, or more than two loads of eight.
      const int digits = 1 + static_cast<int>(random() % 17);
      for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
      if (random() % 4 != 0) text.insert(random() % (text.size() + 1), ".");
      double value = 0;
      std::from_chars(text.data(), text.data() + text.size(), value);
      // The sign is drawn apart from the digits and put on the text and on the expected value
      // alike. Negating a 0 gives -0, which the comparison of bits then asks of the reading as
      // well.
      const bool negative = random() % 5 == 0;
      expected.push_back(negative ? -value : value);
      csv += (negative ? ",-" : ",") + text;
    }
    // The same sum ends each row, whatever its amounts are: the reading takes a well-formed sum as
    // it stands and does not hold it against the row.
    csv += ",s84d708490fb776bf\r\n";
  }
  const CsvTables read = readTablesCsv(csv);
  // Stops here if a row was lost, since the loop below indexes the records up to kRows.
  ASSERT_EQ(read.records.size(), std::size_t{kRows});
  for (int row = 0; row < kRows; ++row) {
    for (int k = 0; k < kAmountCount; ++k) {
      ASSERT_EQ(bitsOf(amountAt(read.records[row], k)), bitsOf(expected[row * kAmountCount + k]))
          << "row " << row + 1 << ", amount " << k;
    }
  }
}

// Whole numbers take the integer conversion: the same digits as the floating one.
TEST(AmountTextTest, WholeNumbersHaveTheDigitsOfTheFloatingConversion) {
  std::mt19937_64 random(16);
  for (int i = 0; i < 20000; ++i) {
    // Between 1 and 53 bits, so the shift below is by 11 to 63. A shift by 64 would be undefined,
    // and more than 53 bits would not fit a double exactly.
    const int bits = 1 + static_cast<int>(random() % 53);
    const double whole = static_cast<double>(random() >> (64 - bits));
    // Every other value is multiplied by 1000 to give whole numbers that end in zeros, which the
    // shortest digits leave out.
    const double value = i % 2 ? whole : whole * 1000;
    // Below 2 to the 53 the product by 1000 is exact. Above it neighbouring whole numbers share a
    // double, so those values are passed over, and so is 0, which has no leading digit.
    if (value >= 0x1p53 || value == 0) continue;
    char text[32];
    // Without a format, to_chars chooses the shorter of plain and scientific, so both layouts are
    // read back below. It writes no terminating zero, hence the end pointer that bounds the text.
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    std::optional<double> back = amountFromText(amountText(value));
    ASSERT_EQ(back, value);
    ASSERT_EQ(*amountFromText(std::string_view(text, end - text)), value);
    const ShortestDigits digits = shortestDigits(value);
    char scientific[32];
    const char* stop =
        std::to_chars(scientific, scientific + 32, value, std::chars_format::scientific).ptr;
    std::string expected(scientific, static_cast<std::size_t>(stop - scientific));
    // Cuts the exponent and then the point, leaving the bare digits: 1250 is "1.25e+03", then
    // "1.25", then "125". Digits compared this way have no trailing zeros, so shortestDigits must
    // not count them either.
    expected.erase(expected.find('e'));
    std::erase(expected, '.');
    ASSERT_EQ(std::string(digits.digits, digits.count), expected) << value;
  }
}

// The text as the general conversion gives it, laid out as the export writes amounts.
std::string generalText(double x) {
  // For finite amounts only: "inf" and "nan" have no exponent to cut at, and stoi below would
  // throw on them. The sign is taken off first so that digits holds digits alone. The longest
  // text, seventeen digits with point and exponent, stays well within the 32 characters.
  char scientific[32];
  const char* stop =
      std::to_chars(scientific, scientific + 32, std::fabs(x), std::chars_format::scientific).ptr;
  std::string digits(scientific, static_cast<std::size_t>(stop - scientific));
  // Read before the exponent is erased from the same string. stoi takes the sign and the leading
  // zero, so "+03" is 3 and "-07" is -7.
  const int exponent = std::stoi(digits.substr(digits.find('e') + 1));
  digits.erase(digits.find('e'));
  std::erase(digits, '.');
  // How many digits stand before the point once the number is written plainly. 7517.5 is
  // "7.5175e+03": five digits, exponent 3, so point is 4. It is 0 or less for amounts below 0.1
  // that need zeros after the point, and for those from 0.1 up to 1.
  const int count = static_cast<int>(digits.size()), point = exponent + 1;
  // signbit and not x < 0, which is false for -0 and would lose its sign.
  std::string text = std::signbit(x) ? "-" : "";
  // 1e20 has point 21 and is still plain, 1e21 has 22 and takes an exponent. At the other end 1e-6
  // has point -5 and is plain, while 1e-7 has -6 and is not.
  if (point > 21 || point <= -6) {
    // A single digit gets no point, so 1e-7 is "1e-7" and not "1.e-7". The exponent is written
    // anew from the number, which drops the leading zero that to_chars puts in "e-07".
    text += digits.substr(0, 1) + (count > 1 ? "." + digits.substr(1) : "") + "e" +
            (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
  } else if (point <= 0) {
    // For 0.000001 point is -5, so five zeros go between "0." and the 1.
    text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point < count) {
    text += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(point);
  } else {
    // The point falls at or behind the last digit, so zeros fill up the whole part: 41050 has the
    // digits 4105 and point 5, which asks for one zero. An amount of 0 comes here too, with point
    // 1 and its one digit, and stays "0".
    text += digits + std::string(static_cast<std::size_t>(point - count), '0');
  }
  return text;
}

// Amounts come back table after table, and what is kept of one must never stand for another:
// each is written first without and then with its 15 digits, alone and between others that may
// take its place, many more of them than are kept.
TEST(AmountTextTest, AnAmountSeenAgainIsWrittenAsTheFirstTime) {
  std::mt19937_64 random(18);
  std::vector<double> amounts = {kFirstLowerBound, 3.07, 16067.5, 0.1 + 0.2, 1e-7, 1e21};
  for (int i = 0; i < 3000; ++i) {
    amounts.push_back(static_cast<double>(random() % 100'000'000) / 100);
    // A draw of 0 makes this -0, which must not be given the text kept for 0, nor 0 the text of
    // -0.
    amounts.push_back(-static_cast<double>(random() % 10'000) / 1000);
    // Bit 62 is the top bit of the exponent. With it clear the exponent cannot be all ones, so
    // infinities and NaNs, which generalText cannot lay out, do not come up, and the magnitude
    // stays below 2.
    amounts.push_back(fromBits(random() & ~(std::uint64_t{1} << 62)));  // finite
  }
  // Writes one amount and checks it against generalText, which keeps nothing between calls. The 15
  // digits are asked for by pointer, null when they are not wanted, and must be the same whether
  // they come from a fresh conversion or from something kept.
  const auto expectWritten = [](double x, bool withKept) {
    char text[kLongestAmountText];
    FifteenDigits kept;
    char* end = writeAmountText(text, x, withKept ? &kept : nullptr);
    ASSERT_EQ(std::string(text, end), generalText(x)) << bitsOf(x);
    if (withKept) {
      ASSERT_EQ(kept, fifteenDigits(x)) << bitsOf(x);
    }
  };
  for (const double x : amounts) {
    // Twice without the digits and then twice with them: new, seen again, seen again when only the
    // text was asked for before, and seen again with the digits already taken.
    for (const bool withKept : {false, false, true, true}) expectWritten(x, withKept);
  }
  // Neighbours in the list take turns, so one amount may drive out or be mistaken for the one
  // before it. Writing the bound as i + 1 keeps the second of the pair inside the list.
  for (std::size_t i = 0; i + 1 < amounts.size(); ++i) {
    for (const bool withKept : {true, false}) {
      expectWritten(amounts[i], withKept);
      expectWritten(amounts[i + 1], withKept);
    }
  }
}

TEST(SpreadsheetDigitsTest, AlikeAtFifteenDigits) {
  // A quiet NaN with other bits than NAN: which NaN it is must not matter to a comparison made as
  // a spreadsheet would make it.
  const double nan = std::bit_cast<double>(std::uint64_t{0x7FF8DEADBEEF0001});
  // Pairs of a cell and the stored amount it may stand for. Both are taken to 15 significant
  // digits: 1.0000000000000002 becomes 1.00000000000000 and is like 1, while 0.009999999776482582
  // becomes 0.00999999977648258 and is not like 0.01. The sign counts for 2.5, yet not for 0, and
  // an infinity is like no finite amount, however large.
  const std::tuple<double, double, bool> cases[] = {
      {0.00999999977648258, 0.009999999776482582, true},
      {0.3, 0.1 + 0.2, true},
      {0, -0.0, true},
      {NAN, nan, true},
      {-INFINITY, -INFINITY, true},
      {INFINITY, 1.7976931348623157e308, false},
      {1, 1.0000000000000002, true},
      {5280, 5270, false},
      {0.01, 0.009999999776482582, false},
      {123456789012346, 123456789012345.5, true},  // a half at the 16th digit goes up
      {1.23456789012345e-300, 1.234567890123454e-300, true},
      {-2.5, 2.5, false},
  };
  for (const auto& [cell, stored, alike] : cases)
    EXPECT_EQ(sameInASpreadsheet(cell, stored), alike) << cell << " " << stored;
}

TEST(FingerprintTest, ASpreadsheetsRoundingLeavesItAndAnyChangeMovesIt) {
  TaxTableRecord record = taxRecord("01 SINGLE");
  // This and the two amounts after it are chosen because their stored bits differ from what 15
  // digits leave of them: a long tail, the sign of a zero, and the first lower bound.
  record.HeaderAmount1 = 0.1 + 0.2;
  record.HeaderAmount2 = -0.0;
  record.Brackets[0].LowerBound = kFirstLowerBound;
  const std::uint64_t sum = tableFingerprint(3, record);
  EXPECT_EQ(tableFingerprint(3, encodeRecord(record)), sum) << "the same of the record's bytes";
  TaxTableRecord rounded = record;
  rounded.HeaderAmount1 = 0.3;
  rounded.HeaderAmount2 = 0;
  rounded.Brackets[0].LowerBound = 0.00999999977648258;
  EXPECT_EQ(tableFingerprint(3, rounded), sum);
  // The table's number goes into the sum, so a record moved to another table no longer matches it.
  EXPECT_NE(tableFingerprint(4, record), sum);
  TaxTableRecord other = record;
  other.Description[14] = 'X';
  EXPECT_NE(tableFingerprint(3, other), sum);
  // Back to the original first, so that the new sum can only come from the percent and not from
  // the letter changed above.
  other = record;
  // Tiny but not nothing: the digits count from the first that is not 0, not from the point, so
  // even 1e-300 has to move the sum.
  other.Brackets[9].Percent = 1e-300;
  EXPECT_NE(tableFingerprint(3, other), sum);
  // Blanks and tabs around a sum are let through, as a cell may have gathered them.
  EXPECT_EQ(sumFromText(" " + sumText(sum) + "\t"), sum);
  // Padded to sixteen hexadecimal digits, so that every sum has the same length.
  EXPECT_EQ(sumText(0x1F), "s000000000000001f");
  // Refused for too few digits, another leading letter, or a blank or minus among the digits. A
  // general conversion such as strtoull would take that minus, so the text needs a check of its
  // own.
  for (const char* text :
       {"", "s123", "x000000000000001f", "s00000000000000 1f", "s-00000000000001f"})
    EXPECT_FALSE(sumFromText(text).has_value()) << text;
}

// A stored table's fingerprint keeps what it took of each amount: tables that share amounts,
// and many more amounts than it keeps, give what the record's fingerprint gives afresh.
TEST(FingerprintTest, OfTheBytesIsTheRecordsWhateverCameBefore) {
  std::mt19937_64 random(19);
  std::vector<RecordBytes> tables(2000, encodeRecord(taxRecord("01 SINGLE")));
  for (RecordBytes& bytes : tables) {
    for (int k = 0; k < kAmountCount; ++k) {
      // Four kinds, to mix amounts that recur with ones that hardly do: 0, one of a thousand
      // quarters, one of a hundred million cents, or any bits at all, NaNs and infinities
      // included.
      const std::uint64_t kind = random() % 4;
      const double amount = kind == 0   ? 0
                            : kind == 1 ? static_cast<double>(random() % 1000) / 4
                            : kind == 2 ? static_cast<double>(random() % 100'000'000) / 100
                                        : fromBits(random());
      setAmountAt(bytes, k, amount);
    }
  }
  // In the first round the amounts are mostly met for the first time. In the second they have all
  // been seen, and many have been pushed out by later ones, so kept and recomputed results both
  // come up.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < tables.size(); ++i)
      ASSERT_EQ(tableFingerprint(5, tables[i]), tableFingerprint(5, decodeRecord(tables[i]))) << i;
  }
}

TEST(AmountTextTest, ReadingTakesWhatSpreadsheetsWrite) {
  // Spreadsheets write exponents with leading zeros and infinities in several spellings. 1e-320 is
  // a denormal and still an amount, in contrast to 1e-400, which the next test refuses. No NaN is
  // listed, so a plain == is enough here.
  const std::pair<const char*, double> accepted[] = {
      {"  12.5\t", 12.5}, {"+3", 3},
      {".5", 0.5},        {"5.", 5},
      {"1E3", 1000},      {"2.5e-2", 0.025},
      {"INF", HUGE_VAL},  {"-Infinity", -HUGE_VAL},
      {"0000.010", 0.01}, {"1e-320", 1e-320},
      {"1E+021", 1e21},   {"1.23456789012346E+020", 1.23456789012346e20}};
  for (const auto& [text, value] : accepted) {
    std::optional<double> read = amountFromText(text);
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(*read, value) << text;
  }
}

TEST(AmountTextTest, RefusesWhatIsNotAnAmount) {
  // Beside malformed numbers, these are texts that would give a wrong value if let through: 1e-400
  // would turn into 0, nan(0x8000000000000) names the quiet bit itself instead of a payload, and
  // snan(0x0) would have the bits of an infinity. The last one is in Arabic-Indic digits, since
  // only ASCII digits make a number.
  for (const char* text : {"",
                           "  ",
                           "1,5",
                           "12 5",
                           "1.2.3",
                           ".",
                           "-",
                           "e5",
                           "1e",
                           "1e+",
                           "0x10",
                           "1e400",
                           "-1e400",
                           "1e-400",
                           "nan(",
                           "nan(0x)",
                           "nan(0x8000000000000)",
                           "snan",
                           "snan(0x0)",
                           "nan(12)",
                           "12abc",
                           "١٢"}) {
    EXPECT_FALSE(amountFromText(text).has_value()) << '"' << text << '"';
  }
}

TEST(DescriptionTextTest, EveryByteReadsBackAndTheBlanksAreToldApart) {
  // Steps of fifteen, one description's length, so the eighteen descriptions pass through all 256
  // bytes. The last starts at 255 and wraps round to 0, which the mask below sees to.
  for (int first = 0; first < 256; first += 15) {
    Description d{};
    for (int i = 0; i < 15; ++i) d[i] = static_cast<std::uint8_t>((first + i) & 0xFF);
    DescriptionRead back = descriptionFromText(descriptionText(d));
    ASSERT_TRUE(back.description.has_value()) << first << ": " << back.refusal;
    EXPECT_EQ(*back.description, d) << first;
  }
  // The three blanks are byte 0x00 as U+2400, 0x20 as a plain space and 0xFF as U+00A0. The s
  // suffix keeps the leading zero byte in the string, and the literal is split after \xFF because
  // the hexadecimal escape would otherwise swallow the a and b that follow.
  EXPECT_EQ(descriptionText(descriptionOf("\0 \xFF"s + "ab\x01\xDB\x7F" + "       ")),
            "\u2400 \u00A0ab\u263A\u2588\u2302       ");
}

// In quotes, every byte is its glyph and a quote is doubled, wherever among plain letters it lies.
TEST(DescriptionTextTest, InQuotesEveryByteIsItsGlyphWhereverItLies) {
  // The bytes at the edges of printable ASCII (0x1F and 0x20, 0x7E and 0x7F), the quote that has
  // to be doubled, both ends of the upper half, and an ordinary letter.
  for (const int byte : {0x00, 0x1F, 0x20, 0x22, 0x7E, 0x7F, 0x80, 0xFE, 0xFF, 0x41}) {
    // The odd byte moves through all fifteen places, so a writer that copies several plain letters
    // at once meets it wherever in a group it may fall.
    for (int at = 0; at < kDescriptionBytes; ++at) {
      Description d = descriptionOf("PLAIN LETTERS 9");
      d[at] = static_cast<std::uint8_t>(byte);
      std::string expected = descriptionText(d);
      // Inserts a second quote before the one found and goes on two further, past both. A step of
      // one would find the same quote again and never end.
      for (std::size_t q = expected.find('"'); q != std::string::npos;
           q = expected.find('"', q + 2))
        expected.insert(q, 1, '"');
      char text[kLongestQuotedDescription];
      // The returned pointer alone tells where the text ends, so the string below is built from
      // the two pointers.
      const char* end = writeQuotedDescription(text, d.data());
      ASSERT_EQ(std::string(text, static_cast<std::size_t>(end - text)), '"' + expected + '"')
          << byte << " at " << at;
    }
  }
}

TEST(DescriptionTextTest, AShorterOneIsTakenAsTheFormTakesATypedOne) {
  // A short text is put in capitals and filled up with blanks to fifteen characters. An empty one
  // is accepted too and gives fifteen blanks.
  DescriptionRead read = descriptionFromText("ab single");
  ASSERT_TRUE(read.description.has_value());
  EXPECT_EQ(*read.description, descriptionOf("AB SINGLE      "));
  read = descriptionFromText("");
  ASSERT_TRUE(read.description.has_value());
  EXPECT_EQ(*read.description, descriptionOf("               "));
  // Fifteen characters are the bytes as they stand, small letters included.
  read = descriptionFromText("ab single      ");
  ASSERT_TRUE(read.description.has_value());
  EXPECT_EQ(*read.description, descriptionOf("ab single      "));
}

TEST(DescriptionTextTest, RefusesWhatNoRecordHolds) {
  // A tab and a NUL are refused although a description may hold the bytes 0x09 and 0x00: in a CSV
  // those bytes appear as their glyphs, the NUL as U+2400, so the control characters themselves
  // can only be a mistake. The UTF-8 cases are a lead byte without its continuation, an overlong
  // form and a surrogate.
  const std::pair<std::string, std::string> refused[] = {
      {"0123456789ABCDEF", "it has more than 15 characters"},
      {"TAB\tHERE", "U+0009 is not a code page 437 glyph"},
      {"EURO \u20AC", "U+20AC is not a code page 437 glyph"},
      {"\xC3(", "it is not UTF-8"},
      {"\xC0\xA0", "it is not UTF-8"},      // an overlong blank
      {"\xED\xA0\x80", "it is not UTF-8"},  // a surrogate
      {"NUL\0"s, "U+0000 is not a code page 437 glyph"},
  };
  for (const auto& [text, reason] : refused) {
    DescriptionRead read = descriptionFromText(text);
    EXPECT_FALSE(read.description.has_value()) << text;
    EXPECT_EQ(read.refusal, reason) << text;
  }
}

// A row of the given description and amount texts; amounts left out are 0.
std::string row(const std::string& table, const std::string& description,
                std::vector<std::string> amounts = {}) {
  // Fills the list up to kAmountCount with "0" and would cut a longer one, so a row with a wrong
  // number of columns has to be written out by hand, as the refused cases do.
  amounts.resize(kAmountCount, "0");
  // The cells go in as they are, with no quoting: a caller who wants quotes, or a doubled quote,
  // brings them along.
  std::string line = table + "," + description;
  for (const std::string& a : amounts) line += "," + a;
  return line + "\r\n";
}

// Leaves out the sum column, so a row from row() has the 36 columns this header calls for: table,
// description and the amounts.
std::string withHeader(const std::string& rows) { return csvHeader(false) + "\r\n" + rows; }

TEST(CsvReaderTest, ReadsTheRowsThatCsvRowWrites) {
  TaxTableRecord record;
  // Exactly fifteen characters, with both a quote and a comma in it, the two that break a row
  // unless the field is quoted and its quotes are doubled.
  record.Description = descriptionOf("A \"QUOTED\", ONE");
  record.HeaderAmount2 = -0.0;
  record.Brackets[9].Percent = 35;
  const RecordBytes bytes = encodeRecord(record);
  // The tables are out of order on purpose, as the reading keeps the order of the file. The second
  // record is all zero bytes, so even its description has to come back as zeros and not as blanks.
  const std::string text = csvHeader() + "\r\n" + csvRow(7, bytes) + csvRow(1, RecordBytes{});
  const CsvTables read = readTablesCsv(text);
  EXPECT_TRUE(read.withSum);
  ASSERT_EQ(read.tables.size(), 2u);
  ASSERT_EQ(read.records.size(), 2u);
  // Lines count from 1 and the header takes the first.
  EXPECT_EQ(read.tables[0].line, 2);
  EXPECT_EQ(read.tables[0].table, 7);
  EXPECT_EQ(read.records[0], bytes);
  EXPECT_EQ(read.tables[1].line, 3);
  EXPECT_EQ(read.tables[1].table, 1);
  EXPECT_EQ(read.records[1], RecordBytes{});
  EXPECT_EQ(read.tables[0].sum, tableFingerprint(7, record));
  // The zero bytes and a default record must have the same fingerprint, once written by csvRow and
  // once computed here.
  EXPECT_EQ(read.tables[1].sum, tableFingerprint(1, TaxTableRecord{}));
}

TEST(CsvReaderTest, TakesLineFeedsAByteOrderMarkEmptyLinesAndBlanksAroundNumbers) {
  std::string text = "\xEF\xBB\xBF" + csvHeader(false) + "\n\n" + row("1", "ONE");
  // Turns this row's CR LF into a lone LF while the later rows keep theirs, so one text mixes both
  // line ends.
  text.replace(text.size() - 2, 2, "\n");
  text += "\r\n" + row(" 2\t", "\"TWO\"", {" 1.5 "}) + "\r\n";
  const CsvTables read = readTablesCsv(text);
  ASSERT_EQ(read.tables.size(), 2u);
  // Empty lines hold no table but are still counted: header 1, empty 2, ONE 3, empty 4, TWO 5. A
  // refusal could not point to the right line otherwise.
  EXPECT_EQ(read.tables[0].line, 3);
  EXPECT_EQ(read.tables[1].line, 5);
  EXPECT_EQ(read.tables[1].table, 2);
  EXPECT_EQ(decodeRecord(read.records[1]).HeaderAmount1, 1.5);
}

// A sheet's cleared rows (commas alone), a row of blanks, and a DOS end of file with whatever
// follows it hold no table.
TEST(CsvReaderTest, LinesOfCommasOrBlanksAreBlankAndCtrlZEndsTheFile) {
  const std::string text = withHeader(row("1", "ONE") + std::string(36, ',') + "\r\n , \t,\r\n" +
                                      row("2", "TWO") + "   \r\n\x1A" + "junk\r\n");
  const std::vector<CsvTable> tables = readTablesCsv(text).tables;
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[1].line, 5);
  EXPECT_EQ(tables[1].table, 2);
  // The end mark also works right behind the last row's line end, and the blanks in the next check
  // need no line end of their own.
  EXPECT_EQ(readTablesCsv(withHeader(row("1", "ONE") + "\x1A")).tables.size(), 1u);
  EXPECT_EQ(readTablesCsv(withHeader(row("1", "ONE") + "   ")).tables.size(), 1u);
}

// Refused at its first bad line, of the header or a row, with no more of the input read than
// the block that holds it: an endless input ends.
TEST(CsvReaderTest, AnEndlessInputIsRefusedAtItsFirstBadLine) {
  struct Endless {
    std::string first;  // then the same byte for ever
    char then;
    int line;
  };
  // In the first input the header line never ends, in the second the header is wrong, in the third
  // the bad row is followed by line feeds without end. The last is a line of commas, which would
  // pass as blank if it ever ended.
  const Endless kInputs[] = {{"", 'x', 1},
                             {"no header\n", '\n', 1},
                             {withHeader(row("1", "ONE") + row("x", "BAD")), '\n', 3},
                             {withHeader(row("1", "ONE")), ',', 3}};
  for (const Endless& input : kInputs) {
    std::size_t given = 0;
    // Fills whatever it is offered and returns that size, so the reading never meets an end of
    // input and has to stop by itself.
    const CsvSource source = [&](std::span<char> into) {
      std::fill(into.begin(), into.end(), input.then);
      // What is left of the opening text, at most what fits into this block. The inner min holds
      // the subtraction at 0 once more has been given than the text is long; these sizes are
      // unsigned and would wrap round to a huge count.
      const std::size_t first =
          std::min(input.first.size() - std::min(given, input.first.size()), into.size());
      std::copy_n(input.first.begin() + static_cast<std::ptrdiff_t>(given), first, into.begin());
      given += into.size();
      return into.size();
    };
    try {
      readTablesCsv(source);
      ADD_FAILURE() << "accepted " << input.first;
    } catch (const CsvError& error) {
      EXPECT_EQ(error.line, input.line) << input.first;
    }
    // Counts what the reading asked for, used or not: at most two blocks of 64 KiB. An unbounded
    // read would not fail here but hang above.
    EXPECT_LE(given, 2u * 65536) << input.first;
  }
}

// The text is a std::string because some cases hold NUL bytes, at which a plain C string would
// end.
struct RefusedCsv {
  const char* what;
  std::string text;
  int line;
  std::string reason;
};

void PrintTo(const RefusedCsv& c, std::ostream* out) { *out << c.what; }

// Has to be defined before kRefused, whose initialisers use it: within a file these run from top
// to bottom. The first five characters are "1,ONE", so kGood.substr(5) is the amounts with their
// commas and the line end, ready to follow another beginning.
const std::string kGood = row("1", "ONE");

// Puts the text in the last column, which the refusals call percent10, to show that the names of
// the columns are right up to the end of the row.
std::vector<std::string> lastAmount(const std::string& text) {
  std::vector<std::string> amounts(kAmountCount, "0");
  amounts.back() = text;
  return amounts;
}

// The header with another separator, as a spreadsheet set for another locale writes it.
std::string headerSeparatedBy(char separator) {
  std::string header = csvHeader(false);
  std::replace(header.begin(), header.end(), ',', separator);
  return header + "\r\n";
}

const RefusedCsv kRefused[] = {
    {"semicolons", headerSeparatedBy(';') + "1;ONE\r\n", 1,
     "the fields are separated by ';', not ','"},
    {"tabs", headerSeparatedBy('\t'), 1, "the fields are separated by tabs, not ','"},
    {"UTF-16 with its mark", "\xFF\xFEt\0a\0b\0"s, 1, "the file is UTF-16; save it as UTF-8"},
    {"UTF-16 big-endian", "\xFE\xFF\0t\0a"s, 1, "the file is UTF-16; save it as UTF-8"},
    {"UTF-16 without a mark", "t\0a\0b\0l\0e\0"s, 1, "the file is UTF-16; save it as UTF-8"},
    {"old Mac line ends", csvHeader(false) + "\r" + kGood.substr(0, kGood.size() - 2) + "\r", 1,
     "the lines end in CR alone; save it with CR LF or LF line ends"},
    {"NUL in an amount", withHeader(row("1", "ONE", {"0", "1\0"s + "5"})), 2,
     "field2: \"1\\x005\" is not a number"},
    {"long text in an amount", withHeader(row("1", "ONE", {std::string(50, '7') + "x"})), 2,
     "field1: \"" + std::string(40, '7') + "...\" is not a number"},
    {"empty", "", 1, "there is no header line"},
    {"other header", "table,description\r\n" + kGood, 1,
     "the header is not \"table,description,field1,...,percent10\" with or without \",sum\""},
    {"too few columns", withHeader(kGood + "2,TWO,0\r\n"), 3,
     "36 columns expected, 3 found: \"2,TWO,0\""},
    {"too many columns", withHeader(kGood + "2,TWO" + std::string(35, ',') + "\r\n"), 3,
     "36 columns expected, 37 found: \"2,TWO" + std::string(35, ',') + "\""},
    {"a lone number", withHeader(kGood + " 2\r\n"), 3, "36 columns expected, 1 found: \" 2\""},
    {"table not a number", withHeader(row("x1", "ONE")), 2, "table: \"x1\" is not a table number"},
    {"table zero", withHeader(row("0", "ONE")), 2, "table: tables are numbered from 1"},
    {"table above the limit", withHeader(row("32768", "ONE")), 2,
     "table: \"32768\" is above 32767, the most a file holds"},
    {"table named twice", withHeader(kGood + row("2", "TWO") + row("1", "AGAIN")), 4,
     "table 1 is named twice (first on line 2)"},
    {"description too long", withHeader(row("1", "SIXTEEN CHARS 16")), 2,
     "description: it has more than 15 characters"},
    {"amount not a number", withHeader(row("1", "ONE", {"0", "\"12,5\""})), 2,
     "field2: \"12,5\" is not a number"},
    {"amount empty", withHeader(row("1", "ONE", {"0", "0", "0", "0", "0", "0", "0", ""})), 2,
     "over2: \"\" is not a number"},
    {"amount out of range", withHeader(row("1", "ONE", lastAmount("1e999"))), 2,
     "percent10: \"1e999\" is out of range of an amount (4.9e-324 to 1.8e308 either side of 0, "
     "or 0)"},
    {"amount too near 0", withHeader(row("1", "ONE", lastAmount(" -1e-400"))), 2,
     "percent10: \" -1e-400\" is out of range of an amount (4.9e-324 to 1.8e308 either side of 0, "
     "or 0)"},
    {"line end in a description", withHeader(row("1", "\"TWO\r\nLINES\"")), 2,
     "the quote that opens a field here is not closed on this line"},
    {"quote closed lines later",
     withHeader(kGood + "2,\"TWO\r\n" + kGood + "3,\"X\"" + kGood.substr(5)), 3,
     "the quote that opens a field here is not closed on this line"},
    {"quoted field never ends", withHeader(kGood + "2,\"TWO\r\n"), 3,
     "the quote that opens a field here is not closed on this line"},
    {"a lone CR inside a line", withHeader(row("1", "ONE\rTWO")), 2,
     "description: U+000D is not a code page 437 glyph"},
    {"text after a closing quote", withHeader("1,\"ONE\"X" + kGood.substr(5)), 2,
     "text after the closing quote of a field"},
    {"quote in an unquoted field", withHeader("1,O\"NE" + kGood.substr(5)), 2,
     "a quote inside a field that is not quoted"},
};

class CsvRefusedTest : public ::testing::TestWithParam<RefusedCsv> {};

TEST_P(CsvRefusedTest, NamesTheLineAndTheReason) {
  const RefusedCsv& c = GetParam();
  try {
    readTablesCsv(c.text);
    // Reached only if nothing was thrown. The catch takes CsvError alone, so any other exception
    // also fails the test.
    FAIL() << "accepted";
  } catch (const CsvError& error) {
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(std::string(error.what()), c.reason);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvRefusedTest, ::testing::ValuesIn(kRefused), CaseName());

// What a CSV reads as, all of it: each table's line, number, sum, description as written and
// record; or the line and the reason it is refused.
std::string readingOf(const std::string& text) {
  // Both outcomes become one string, so that comparing two readings also catches one that accepts
  // what the other refuses.
  try {
    const CsvTables read = readTablesCsv(text);
    std::string reading = read.withSum ? "with sums\n" : "without\n";
    for (std::size_t i = 0; i < read.tables.size(); ++i) {
      const CsvTable& t = read.tables[i];
      // The records go in as raw bytes, not as numbers, so a difference in a single bit shows,
      // such as 0 against -0.
      reading += std::to_string(t.line) + " " + std::to_string(t.table) + " " +
                 (t.sum ? sumText(*t.sum) : "no sum") + " " +
                 std::string(t.asWritten.begin(), t.asWritten.end()) + " " +
                 std::string(read.records[i].begin(), read.records[i].end()) + "\n";
    }
    return reading;
  } catch (const CsvError& error) {
    return "refused at line " + std::to_string(error.line) + ": " + error.what();
  }
}

// One row's cells, the rest of them as an export writes them.
struct RowCells {
  std::string table = "1";
  // The quotes belong to the cell, which csv() writes as it is, so a test can leave them out or
  // break them.
  std::string description = "\"ONE\"";
  std::vector<std::string> amounts = std::vector<std::string>(kAmountCount, "0");
  std::optional<std::string> sum = "s84d708490fb776bf";  // none: a CSV without the column

  // The header follows the sum: without one both the column and its name are gone, while an empty
  // string keeps the column with nothing in it.
  std::string csv() const {
    std::string line = table + "," + description;
    for (const std::string& a : amounts) line += "," + a;
    if (sum) line += "," + *sum;
    return csvHeader(sum.has_value()) + "\r\n" + line + "\r\n";
  }
};

// The row as it stands, which the reading takes in one pass where it can, and with a blank after
// field2's 0, which sends it the general way: the two read alike, accepted or refused (a refusal
// for the column count quotes the line, which that blank changes).
void expectReadAlike(const RowCells& cells, const std::string& what) {
  RowCells general = cells;
  // Only a valid field2 can take this blank without changing what the row means, so the callers
  // leave amounts[1] at "0" and try their texts in other places.
  general.amounts[1] += " ";
  // Cuts a refusal for the column count just before the quoted line, keeping the count: "36
  // columns expected, 3 found: ..." is compared as "36 columns expected, 3". When the marker is
  // absent find gives npos, and substr then returns the whole reading.
  const auto withoutLine = [](std::string reading) {
    return reading.substr(0, reading.find(" found: \""));
  };
  EXPECT_EQ(withoutLine(readingOf(cells.csv())), withoutLine(readingOf(general.csv()))) << what;
}

TEST(CsvReaderTest, ACommonRowReadsAsTheGeneralReadingReadsIt) {
  // Numbers about the limits of five digits and of 32767, with leading zeros, signs and blanks.
  // Whether one is accepted is not said here, only that both ways decide alike and with the same
  // reason.
  for (const char* table :
       {"1", "00001", "32767", "32768", "0", "123456", "+1", "1 ", "", "99999", "000001", "7x"}) {
    RowCells cells;
    cells.table = table;
    expectReadAlike(cells, "table "s + table);
  }
  // Some of these have fifteen bytes between the quotes, such as " !FIFTEEN BYTE~" with the lowest
  // and highest printable bytes, and others differ from that by a control byte, a doubled quote,
  // or a letter that takes two bytes in UTF-8. An unquoted comma makes one more column, and a
  // missing closing quote leaves the field open.
  for (const char* description : {"\"ONE\"",
                                  "\"one\"",
                                  "\"a lowercase one\"",
                                  "\"\"",
                                  "ONE",
                                  "one",
                                  "",
                                  "\"ONE,TWO\"",
                                  "\"A \"\"Q\"\", ONE\"",
                                  "\"SIXTEEN CHARS 16\"",
                                  "\"\xC3\x89T\xC3\x89\"",
                                  "\"TAB\tX\"",
                                  "\"ONE\"X",
                                  "O\"NE",
                                  "ONE,TWO",
                                  "\"ONE",
                                  "\" !FIFTEEN BYTE~\"",
                                  "\"FIFTEEN\x7F BYTES\"",
                                  "\"FIFTEEN \x1F BYTES\"",
                                  "\"FIFTEEN\"\"BYTES\"",
                                  "\"FIFTEEN BYTES\xC3\x89\"",
                                  "\"FIFTEEN  BYTES \"X"}) {
    RowCells cells;
    cells.description = description;
    expectReadAlike(cells, "description "s + description);
  }
  // The wrong digits are the neighbours of the right ones in ASCII: / and : around 0 to 9, ` and g
  // around a to f. 0xE1 is an a with the top bit set, which a check that ignores that bit would
  // let through. Its literal is split because the escape would take in the zeros after it.
  for (const char* sum :
       {"", "  ", "s84d708490fb776bf", " s84d708490fb776bf\t", "s123", "\"s84d708490fb776bf\"",
        "s84d708490fb776bf,", "S84D708490FB776BF", "s84d708490fb776bg", "s84d708490fb776b ",
        "sffffffffffffffff", "s0123456789abcdef", "sfedcba9876543210", "s`000000000000000",
        "s000000000000000:", "s/000000000000000",
        "s0000000\xE1"
        "0000000"}) {
    RowCells cells;
    cells.sum = sum;
    expectReadAlike(cells, "sum "s + sum);
  }
}

// Amount texts around every limit of the one-pass reading, which must read them as the general
// reading does, and that as from_chars does bit for bit (a sign taken off first, blanks around
// allowed), at the start of a row, at its end, and before its sum.
TEST(CsvReaderTest, AmountsReadInOnePassAsFromCharsReadsThem) {
  // The first of these is exact as a double. The second is the smallest whole number that is not,
  // so it has to be rounded.
  const std::string twoTo53 = "9007199254740992", above = "9007199254740993";
  // 10 to the 22 is the largest power of ten a double holds exactly. With 22 decimals a single
  // exact division is still possible, with 23 it no longer is.
  const std::string decimals22 = "0." + std::string(21, '0') + "1";
  const std::string decimals23 = "0." + std::string(22, '0') + "1";
  // 1e400 written out in digits: out of range without any exponent to show it.
  const std::string huge = "1" + std::string(400, '0');
  const std::string texts[] = {"0",
                               "-0",
                               "00",
                               "05",
                               "0.",
                               "0e5",
                               "-0.0",
                               "0.10",
                               "1e5",
                               ".5",
                               "5.",
                               "+3",
                               " 7 ",
                               "-1234.5",
                               "3.07",
                               "0.009999999776482582",
                               twoTo53,
                               above,
                               "-" + above + ".5",
                               twoTo53 + "." + "0000001",
                               "12345678901234567890",
                               std::string(25, '0') + "1",
                               decimals22,
                               decimals23,
                               "123." + std::string(22, '9'),
                               huge,
                               huge + ".5",
                               "1e400",
                               "1.2.3",
                               ".",
                               "-",
                               "--5",
                               "-.5",
                               "",
                               "5-",
                               "1234567",
                               "12345678",
                               "1234567.1234567",
                               "1234567.12345678",
                               "1.12345678",
                               "9999999.9999999",
                               "1234567.",
                               "0.0000001",
                               "7.5x"};
  for (const std::string& text : texts) {
    std::string_view digits = text;
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
    const bool negative = digits.starts_with('-');
    // from_chars takes no plus sign, so the sign comes off here and is put back on the expected
    // value below.
    if (negative || digits.starts_with('+')) digits.remove_prefix(1);
    double expected = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(),
                                              expected, std::chars_format::general);
    // from_chars takes a minus of its own: a second sign is no number.
    const bool number =
        !digits.starts_with('-') && error == std::errc() && end == digits.data() + digits.size();
    // The first amount follows the description and the last comes before the sum or the line end.
    // Field2 between them is left alone for expectReadAlike.
    for (const int k : {0, kAmountCount - 1}) {
      for (const bool withSum : {true, false}) {
        RowCells cells;
        cells.amounts[k] = text;
        if (!withSum) cells.sum.reset();
        const std::string what = "\"" + text + "\" as amount " + std::to_string(k);
        expectReadAlike(cells, what);
        // Agreeing with the general reading is not enough, as both could be wrong together, so the
        // result is also held against from_chars.
        try {
          const CsvTables read = readTablesCsv(cells.csv());
          ASSERT_TRUE(number) << what;
          // The minus is applied to the finished double, so "-0" and "-0.0" must give the bits of
          // -0.
          EXPECT_EQ(bitsOf(amountAt(read.records[0], k)), bitsOf(negative ? -expected : expected))
              << what;
        } catch (const CsvError& refusal) {
          EXPECT_FALSE(number) << what << ": " << refusal.what();
        }
      }
    }
  }
}

// Runs of zeros, read several at once, and what follows them: every mix of a few texts, read as
// the general reading reads it, with the sum column and without.
TEST(CsvReaderTest, RunsOfZerosReadAsTheGeneralReadingReadsThem) {
  // "0" is there three times so that a third of the cells are plain zeros and runs of them form,
  // broken at random places by the rest. A row with "0x" is refused, and both readings must then
  // name the same field.
  const char* const texts[] = {"0", "0", "0", "7", "0.5", "00", "-0", "0e1", "0x"};
  std::mt19937_64 random(41);
  for (int i = 0; i < 300; ++i) {
    RowCells cells;
    for (std::string& amount : cells.amounts) amount = texts[random() % std::size(texts)];
    cells.amounts[1] = "0";  // which the general reading's blank follows
    if (i % 2 != 0) cells.sum.reset();
    expectReadAlike(cells, "row " + std::to_string(i));
  }
}

// The long amounts that take the general conversion, kept from one row to the next: a repeated
// text, and others of the same length beside it, each read as from_chars reads it.
TEST(CsvReaderTest, LongAmountsInTurnReadAsFromCharsReadsThem) {
  // The first two have the same length and differ only in their last digit, and the first comes
  // back in the third place. A kept value looked up by length, or by part of the text, would give
  // the wrong bits.
  const std::string texts[] = {"0.009999999776482582", "0.009999999776482583",
                               "0.009999999776482582", "9007199254740993.25",
                               "9007199254740993.5",   "0.00999999977648258"};
  std::string csv = csvHeader() + "\r\n";
  for (std::size_t row = 0; row < std::size(texts); ++row) {
    RowCells cells;
    cells.table = std::to_string(row + 1);
    cells.amounts[4] = texts[row];
    // The same list from its other end, so two long amounts stand side by side in a row and the
    // order in which they come differs between the two columns.
    cells.amounts[5] = texts[std::size(texts) - 1 - row];
    const std::string one = cells.csv();
    // csv() gives a header with each row. Only what follows its first CR LF is added, since the
    // text already has one header.
    csv += one.substr(one.find("\r\n") + 2);
  }
  const CsvTables read = readTablesCsv(csv);
  for (std::size_t row = 0; row < std::size(texts); ++row) {
    for (const auto& [k, text] :
         {std::pair{4, texts[row]}, {5, texts[std::size(texts) - 1 - row]}}) {
      double expected = 0;
      std::from_chars(text.data(), text.data() + text.size(), expected);
      EXPECT_EQ(bitsOf(amountAt(read.records[row], k)), bitsOf(expected)) << text;
    }
  }
}

}  // namespace
