#pragma once

struct Paytable;

// The empty form: window, headings, labels, column headings, bracket numbers.
void DrawEntryForm(Paytable& app);
// The values of CurrentRecord (and TableNumber) on the form, each through its picture.
void ShowTaxTable(Paytable& app);

// The pictures of the form's amounts.
inline constexpr const char* kNarrowPicture = "#####.##";
inline constexpr const char* kWidePicture = "######.##";
