#pragma once
// The texts of a table's fields in CSV: amounts that read back as the same bits, and
// descriptions as the glyphs the screen shows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/taxrecord.h"

// The fewest significant digits that read back as the same double, without an exponent from
// 1e-6 up to 1e21 (as 0.000001, 41050, 7517.5), with one outside (5e-324); "-0", "inf", "-inf",
// "nan", and a NaN of another payload as "nan(0x...)" (quiet) or "snan(0x...)" (signalling).
// A point whatever the locale.
std::string amountText(double x);
struct FifteenDigits;
// Appends the text; with `kept`, also the amount at 15 digits, from the same conversion.
void appendAmountText(std::string& out, double x, FifteenDigits* kept = nullptr);
// The same into a buffer of kLongestAmountText bytes; returns the end of the text.
inline constexpr std::size_t kLongestAmountText = 48;
char* writeAmountText(char* out, double x, FifteenDigits* kept = nullptr);
// An amount text, with blanks or tabs around it; nothing when it is not one, or lies beyond a
// double's range (1e400, 1e-400).
std::optional<double> amountFromText(std::string_view text);
// The same for the reading of a whole CSV, without the optional that costs each amount a stall:
// false when the text is not an amount.
bool readAmount(std::string_view text, double& amount);
// Whether the text is a decimal number beyond a double's range (1e400, -1e-400).
bool amountOutOfRange(std::string_view text);

// The 15 bytes as their code-page-437 glyphs in UTF-8; the three bytes the screen shows as a
// blank are told apart: 32 is " ", 0 is U+2400 "␀" and 255 is U+00A0, the no-break space.
std::string descriptionText(const Description& description);
// The same in quotes as CSV has it, every quote doubled, into a buffer of kLongestQuotedDescription
// bytes.
inline constexpr std::size_t kLongestQuotedDescription = 2 + 2 * 3 * kDescriptionBytes;
char* writeQuotedDescription(char* out, const std::uint8_t* description);
// A description text: 15 glyphs are the bytes exactly; fewer are taken as the form takes a
// typed description, a to z in capitals and blanks to the end. Otherwise the reason it is
// refused. `asWritten` is the glyphs' bytes with blanks to the end and no letter changed.
struct DescriptionRead {
  std::optional<Description> description;
  std::string refusal;
  Description asWritten{};
};
DescriptionRead descriptionFromText(std::string_view text);
// The same for the commonest text, printable ASCII alone: false where it holds another byte or
// more than 15.
bool asciiDescription(std::string_view text, Description& bytes, Description& asWritten);

// The columns of a row: "table", "description", the 34 amounts ("field1" ... "percent10"), "sum".
const std::vector<std::string>& csvColumnNames();
// The name of column k of a row (0 "table", 1 "description", 2 + k amount k).
const std::string& csvColumnName(int column);
