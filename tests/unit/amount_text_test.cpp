/*
 * Tables of exact inputs and outputs pin down how amounts become text and are read back. NUMTEXT
 * writes a number with a leading sign position, EDITTEXT drops that position and fits the rest to
 * a width, TEXTNUM reads field text into a double, and PICTEXT lays values into runs of # in a
 * picture. The round-trip test chains the last three the way an untouched field passes through
 * them. The locale tests repeat one shared set of checks under changed process-wide locales, which
 * they put back afterwards.
 */
#include "platform/amount/amount_text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "commands/calc.h"
#include "store/csv_fields.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The single-precision 0.01 that the first bracket's lower bound holds.
constexpr double kFixedLowerBound = 0.009999999776482582;

struct NumCase {
  double value;
  const char* text;
};

TEST(NumtextTest, GivesTheDecimalTextBehindASignPosition) {
  // At most 16 significant digits are kept, so 0.1 + 0.2, really 0.30000000000000004, gives .3.
  // Plain notation lasts while the digits fit 16 places on either side of the point: 1E15 and
  // 1E-16 are written out, 1E16 and 1E-17 take a D exponent. The fixed lower bound would need 18
  // decimals, so it takes one too, although the larger 0.01 does not.
  const NumCase cases[] = {
      {0, " 0"},
      {-0.0, " 0"},
      {1234.5, " 1234.5"},
      {0.5, " .5"},
      {0.01, " .01"},
      {-5, "-5"},
      {0.1 + 0.2, " .3"},
      {1.0 / 3, " .3333333333333333"},
      {1E15, " 1000000000000000"},
      {1E16, " 1D+16"},
      {12345678901234567.0, " 1.234567890123457D+16"},
      {0.000001, " .000001"},
      {1E-17, " 1D-17"},
      {kFixedLowerBound, " 9.999999776482582D-03"},
      {-1200, "-1200"},
      {1E-16, " .0000000000000001"},
      {-2.5E-200, "-2.5D-200"},
      {1.7976931348623157E308, " 1.797693134862316D+308"},
      {9.999999999999999E22, " 9.999999999999999D+22"},
      {0.9999999999999999, " .9999999999999999"},
      // An exact half at the 17th digit rounds up, not to even.
      {1125899906842624.5, " 1125899906842625"},
      {kInf, " INF"},
      {-kInf, "-INF"},
      {kNaN, " NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(NUMTEXT(c.value), c.text) << c.value;
}

struct EditCase {
  double value;
  int width;
  const char* text;
};

TEST(EdittextTest, DropsTheSignPositionAndFillsOrCutsToTheWidth) {
  // The sign goes with its position, so -5 is edited as 5. Text that is too long is cut, not
  // rounded: 123456789012 in nine columns loses its last three digits and becomes a different,
  // smaller number.
  const EditCase cases[] = {
      {1234.5, 8, "1234.5  "},
      {1234.5, 9, "1234.5   "},
      {0, 8, "0       "},
      {-5, 8, "5       "},
      {0.123456789, 8, ".1234567"},
      {123456789012, 9, "123456789"},
      {1E16, 9, "1D+16    "},
      {5, 1, "5"},
      {5, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EDITTEXT(c.value, c.width), c.text) << c.value;
}

struct ParseCase {
  const char* text;
  double value;
};

TEST(TextnumTest, ReadsTheNumberAnEditedFieldHolds) {
  // Blanks, and the tab and line characters tried here, are skipped even between digits, and
  // reading stops at the first character that cannot continue the number, so 1.2.3 gives 1.2 and
  // ..5 gives 0. D and E both start an exponent in either case, and one without digits is ignored.
  // Leading zeros do not use up the 18 counted digits, or 1E-21 written out would read as 0.
  const ParseCase cases[] = {
      {"12.5    ", 12.5},
      {" 1 000  ", 1000},
      {"1  45678", 145678},
      {"1.2.3   ", 1.2},
      {"..5     ", 0},
      {".       ", 0},
      {"        ", 0},
      {"1D+20   ", 1E20},
      {".05     ", 0.05},
      {"", 0},
      {"\t\n 7", 7},
      {"-12.5", -12.5},
      {"+3", 3},
      {"- 4", -4},
      {"1\r2", 12},
      {"\r 7", 7},
      {"1e3", 1000},
      {"2d-2", 0.02},
      {"1 E - 2", 0.01},
      {"2.5E", 2.5},
      {"7x9", 7},
      {"--5", 0},
      {".E5", 0},
      {"0.000000000000000000001", 1E-21},
      {"2.675", 2.675},
      {"9.999999776482582D-03", kFixedLowerBound},
      // 18 counted digits fall below the halfway point between 2^60 and the next double; the
      // whole text would lie above it.
      {"1152921504606847105", 1152921504606846976.0},
      {"0.11529215046068471559", 0.11529215046068471},
      {"1234567890123456789012", 1.234567890123456789E21},
      {"1D400", kInf},
      {"-1E99999999999999999999", -kInf},
      {"1E-400", 0},
      {"0E999999", 0},
  };
  // The comparison is exact, without a tolerance. For 1152921504606847105 the counted digits stand
  // for ...7100, below the halfway point ...7104, so the result is 2^60; the full ...7105 would
  // round up to the next double.
  for (const auto& c : cases) EXPECT_EQ(TEXTNUM(c.text), c.value) << '[' << c.text << ']';
}

TEST(TextnumTest, ZeroIsNeverNegative) {
  for (const char* text : {"-0", "-0.000", "-1E-400", "-"}) {
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so only the sign bit can show the difference.
    // -1E-400 gets here by underflow, not by its digits.
    EXPECT_FALSE(std::signbit(TEXTNUM(text))) << text;
  }
}

struct PicCase {
  // Keeps whether the number was given as an integer or a double, which decides the exponent
  // letter E or D.
  PicNumber value;
  const char* text;
};

void expectPictures(const char* picture, std::initializer_list<PicCase> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(PICTEXT(picture, {c.value}), c.text) << picture << " with " << c.value.value;
  }
}

TEST(PictextTest, HeaderAmountPicture) {
  // A minus sign takes one of the # places, so 12345.67 fits five places but -12345 does not. A
  // value too wide after rounding gets a % in front and keeps all its digits: 99999.995 rounds to
  // 100000.00. With this picture nine digits before the point still print plainly, and ten switch
  // to an exponent. There, a mantissa that rounds up to one digit more is rescaled:
  // 9999.999999D+06 becomes 1000.00D+07. The exponent of 1E200 is 197, which does not fit two
  // digits and shows as %7.
  expectPictures("#####.##", {
                                 {0.0, "    0.00"},
                                 {0.5, "    0.50"},
                                 {-0.5, "   -0.50"},
                                 {0.005, "    0.01"},
                                 {0.0049, "    0.00"},
                                 {-0.004, "   -0.00"},
                                 {7.125, "    7.13"},
                                 {2.675, "    2.68"},
                                 {1234.5, " 1234.50"},
                                 {-1234.5, "-1234.50"},
                                 {12345.67, "12345.67"},
                                 {99999.995, "%100000.00"},
                                 {-12345.0, "%-12345.00"},
                                 {123456789.0, "%123456789.00"},
                                 {1234567890.0, "% 1234.57D+06"},
                                 // Rounded at two decimals first, the 4 after the kept
                                 // digits would become a 5.
                                 {1234544999.996, "% 1234.54D+06"},
                                 {0.00001, "    0.00"},
                                 {-9999999999.0, "%-1000.00D+07"},
                                 {1E200, "% 1000.00D+%7"},
                                 {kInf, "%INF"},
                                 {-kInf, "%-INF"},
                                 {kNaN, "%NAN"},
                             });
}

TEST(PictextTest, LowerBoundPicture) {
  // Six digits may fill all six places when the number is positive, but the exponent form keeps
  // one place for the sign, which is why 12345678901 shows five digits before its point.
  expectPictures("######.##", {
                                  {0.0, "     0.00"},
                                  {kFixedLowerBound, "     0.01"},
                                  {123456.78, "123456.78"},
                                  {999999999.0, "%999999999.00"},
                                  {12345678901.0, "% 12345.68D+06"},
                                  {99999999999.996, "% 10000.00D+07"},
                              });
}

TEST(PictextTest, TableNumberPicture) {
  // With two places and no decimals, -5 fills the field exactly, and the exponent form has room
  // for just the sign position and one digit.
  expectPictures("##", {
                           {7, " 7"},
                           {12, "12"},
                           {100, "%100"},
                           {0, " 0"},
                           {-5, "-5"},
                           {-32768, "%-32768"},
                           {1234567.0, "% 1D+06"},
                       });
}

TEST(PictextTest, IntegerValuesShowTheirExponentWithE) {
  // The sign uses the only place before the point, so the mantissa has decimals alone: .32768
  // times 10^5 rounds to .33 and E+05.
  EXPECT_EQ(PICTEXT("#.##", {PicNumber(-32768)}), "%-.33E+05");
  EXPECT_EQ(PICTEXT("#.##", {PicNumber(-32768.0)}), "%-.33D+05");
}

TEST(PictextTest, BracketRowCopiesItsLiteralsAndMovesThemPastAnOverflow) {
  constexpr const char* kRow =
      "######.##      ######.##       ######.##     #####.##      ######.##";
  EXPECT_EQ(PICTEXT(kRow, {kFixedLowerBound, 4000.0, 0.0, 10.0, 0}),
            "     0.01        4000.00            0.00        10.00           0.00");
  // The overflowing first field is 12 characters instead of 9, so everything after it stands three
  // columns further right; the gaps are copied, not shortened to make up for it.
  EXPECT_EQ(PICTEXT(kRow, {1E7, 4000.0, 0.0, 10.0, 0}),
            "%10000000.00        4000.00            0.00        10.00           0.00");
}

TEST(PictextTest, PictureShapes) {
  EXPECT_EQ(PICTEXT("Nr. ##, ###.# %", {3, 2.25}), "Nr.  3,   2.3 %");
  // A point after the run belongs to the field, which has no decimals to show.
  EXPECT_EQ(PICTEXT("##.", {5}), " 5");
  // The first field already has its point, so the second one is a literal and the last # starts a
  // field of its own.
  EXPECT_EQ(PICTEXT("#.#.#", {1.5, 2}), "1.5.2");
  // With the sign in the only place, the zero before the point is dropped.
  EXPECT_EQ(PICTEXT("#.##", {-0.5}), "-.50");
  EXPECT_EQ(PICTEXT("no fields", {1.0}), "no fields");
  // Once the values run out, the rest of the picture, its # signs included, is copied as it
  // stands.
  EXPECT_EQ(PICTEXT("##|##.#", {1}), " 1|##.#");
}

TEST(AmountRoundTripTest, EditedFieldLeftAloneShowsWhatTheOperatorExpects) {
  const struct {
    double value;
    int width;
    const char* picture;
    const char* shown;
  } cases[] = {
      {1234.5, 8, "#####.##", " 1234.50"},       {0, 8, "#####.##", "    0.00"},
      {0.123456789, 8, "#####.##", "    0.12"},  {12345678, 9, "######.##", "%12345678.00"},
      {12345678, 8, "#####.##", "%12345678.00"},
  };
  for (const auto& c : cases) {
    const double read = TEXTNUM(EDITTEXT(c.value, c.width));
    EXPECT_EQ(PICTEXT(c.picture, {read}), c.shown) << c.value;
  }
  // Two decimals in the picture hide what the cut did. The double shows it: passing through eight
  // columns turns 0.123456789 into 0.1234567, while an eight-digit whole number survives.
  EXPECT_EQ(TEXTNUM(EDITTEXT(0.123456789, 8)), 0.1234567);
  EXPECT_EQ(TEXTNUM(EDITTEXT(12345678, 9)), 12345678);
}

// Everything above again, with a decimal comma wherever the process could pick one up.
class CommaPoint : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The character with the value 3, not the digit, which asks for groups of three. A stream using
  // this facet would write 1234.5 as 1.234,5.
  std::string do_grouping() const override { return "\3"; }
};

// Expects the same texts under any locale, so each caller sets one first and restores it
// afterwards.
void expectUnchangedTexts() {
  EXPECT_EQ(NUMTEXT(1234.5), " 1234.5");
  EXPECT_EQ(NUMTEXT(1E-17), " 1D-17");
  EXPECT_EQ(EDITTEXT(0.123456789, 8), ".1234567");
  EXPECT_EQ(TEXTNUM("12.5"), 12.5);
  // The comma ends the number here, where a parser following a decimal-comma locale would go on to
  // 1000.5.
  EXPECT_EQ(TEXTNUM("1 000,5"), 1000);
  EXPECT_EQ(PICTEXT("######.##", {123456.78}), "123456.78");
  EXPECT_EQ(PICTEXT("#####.##", {1234567890.0}), "% 1234.57D+06");
  // The CSV's amounts and the withholding's cents as well.
  EXPECT_EQ(amountText(7517.25), "7517.25");
  EXPECT_EQ(amountFromText("0.025"), 0.025);
  EXPECT_EQ(centsText(7517.5), "7517.50");
}

TEST(AmountLocaleTest, TextsIgnoreTheLocale) {
  // The global C++ locale governs new streams; setlocale below governs C functions such as printf
  // and strtod, so both are tried. The locale object owns the facet and deletes it.
  const std::locale saved =
      std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  expectUnchangedTexts();
  std::locale::global(saved);

  // Whichever decimal-comma locales this machine has; there may be none.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                           "ru_RU.UTF-8", "C.UTF-8"}) {
    // A null result means the locale is not installed and leaves the current one in force.
    if (std::setlocale(LC_ALL, name) == nullptr) continue;
    SCOPED_TRACE(name);
    expectUnchangedTexts();
  }
  std::setlocale(LC_ALL, before.c_str());
}

// A decimal-comma locale compiled for the test from the system's locale sources, since a new
// machine has none installed.
TEST(AmountLocaleTest, TextsIgnoreACompiledCommaLocale) {
  // The process id keeps test runs at the same time out of each other's directory.
  const std::string dir = ::testing::TempDir() + "paytable-locales-" + std::to_string(::getpid());
  const std::string build = "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir +
                            "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) GTEST_SKIP() << "localedef or de_DE sources missing";
  const char* oldPath = std::getenv("LOCPATH");
  // Copied before setenv, which may invalidate the pointer getenv returned. Afterwards oldPath
  // serves only to tell an unset variable from an empty one.
  const std::string savedPath = oldPath ? oldPath : "";
  ::setenv("LOCPATH", dir.c_str(), 1);
  // A later setlocale call may overwrite the string this one returns, hence the copy.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  // Without a comma really in force, the checks below would pass and prove nothing.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  expectUnchangedTexts();
  std::setlocale(LC_ALL, before.c_str());
  if (oldPath)
    ::setenv("LOCPATH", savedPath.c_str(), 1);
  else
    ::unsetenv("LOCPATH");
  std::filesystem::remove_all(dir);
}

}  // namespace
