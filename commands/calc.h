#pragma once
// --calc: the withholding of an annual wage by one table, in decimal as on paper.
#include <string>
#include <string_view>

#include "commands/command_io.h"
#include "commands/decimal.h"
#include "store/taxrecord.h"

// Bracket 1 and each following one up to the first whose lower bound is 0.
int bracketsInUse(const TaxTableRecord& record);

// For a wage over bracket n's lower bound and not over bracket n + 1's (or n the last in use):
// BaseTax(n) plus Percent(n) per cent of the excess over LowerBound(n), computed from the
// amounts' shortest texts exactly and rounded to cents a half up (away from zero). Bracket 0 and
// no tax for a wage not over bracket 1's lower bound. An amount of the bracket that is not
// finite throws CommandError ("bracket 2: the base tax is not a number").
struct Withholding {
  std::string tax;  // "7517.50"
  int bracket = 0;
};
Withholding withholding(const TaxTableRecord& record, const Decimal& wage);

// An annual wage as typed: a number from 0 with at most 15 digits before the point, as the
// form's fields hold; otherwise CommandError.
Decimal annualWage(std::string_view text);

// An amount to the cent as the form rounds it (a half up), such as 7517.50; past 10^15, and for
// an infinity or a NaN, its CSV text.
std::string centsText(double amount);

// Prints the withholding and its bracket: "7517.50 (bracket 3)".
int runCalc(std::string_view table, std::string_view wage, std::string_view dir,
            const CommandIo& io);
