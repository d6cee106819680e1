#pragma once
// What an import stores for an amount cell, where a spreadsheet or a script's reader cannot have
// meant to change the stored amount.

inline constexpr int kFirstLowerBoundAmount = 4;  // bracket 1's lower bound
// How far a reader that is not correctly rounded moves an amount (pandas' default one a unit or
// two for most numbers).
inline constexpr int kNoiseUlps = 4;

// The cell's value, or the stored one where the two differ only as a reader's rounding makes
// them differ: alike at 15 significant digits, or at most 4 units in the last place apart. Then,
// for bracket 1's lower bound (amount 4), a cell within 1e-9 of 0.01 is the form's fixed value.
double keptAmount(int amount, double cell, double stored);

// A cell within 1e-9 of 0.01: bracket 1's lower bound as a sheet or a reader gives it back.
bool readsAsOneCent(double cell);
