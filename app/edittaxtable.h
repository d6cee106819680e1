#pragma once
// The field sequence of the entry form.
struct Paytable;

enum class EditOutcome { Save, Escape };

// Walks the fields of the form from the description on, until F10 (Save) or ESC (Escape).
EditOutcome EditTaxTable(Paytable& app);
// The same from `field` (1 the description, 2 to 34 the amounts), left at the field that ended.
EditOutcome EditTaxTable(Paytable& app, int& field);
