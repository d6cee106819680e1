#pragma once
// --calc: the withholding of an annual wage by one table.
#include <string>
#include <string_view>

#include "commands/command_io.h"
#include "store/taxrecord.h"

// Bracket 1 and each following one up to the first whose lower bound is 0.
int bracketsInUse(const TaxTableRecord& record);

// For a wage over bracket n's lower bound and not over bracket n + 1's (or n the last in use):
// BaseTax(n) plus Percent(n) per cent of the excess over LowerBound(n). Bracket 0 and no tax for
// a wage not over bracket 1's lower bound.
struct Withholding {
  double tax = 0;
  int bracket = 0;
};
Withholding withholding(const TaxTableRecord& record, double wage);

// An amount to the cent as the form rounds it (a half up), such as 7517.50; past 10^15, and for
// an infinity or a NaN, its CSV text.
std::string centsText(double amount);

// Prints the withholding and its bracket: "7517.50 (bracket 3)".
int runCalc(std::string_view table, std::string_view wage, std::string_view dir,
            const CommandIo& io);
