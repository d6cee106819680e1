#pragma once

struct Paytable;

// The empty form: window, headings, labels, column headings, bracket numbers. What the last
// table's texts covered outside the window is put back first.
void DrawEntryForm(Paytable& app);
// The values of CurrentRecord (and TableNumber) on the form, each through its picture, over
// the empty form: nothing stays of texts shown before.
void ShowTaxTable(Paytable& app);
// One amount of CurrentRecord written back into its field at (row, column) after its edit,
// covering the whole field. When some text on the form is not as wide as its field, the whole
// table is shown again instead, so that no cell keeps what an earlier text left.
void ShowAmount(Paytable& app, int row, int column, const char* picture, double amount);

// The pictures of the form's amounts.
inline constexpr const char* kNarrowPicture = "#####.##";
inline constexpr const char* kWidePicture = "######.##";
