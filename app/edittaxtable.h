#pragma once

struct Paytable;

enum class EditOutcome { Save, Escape };

// Walks the fields of the form from the description on, until F10 (Save) or ESC (Escape).
EditOutcome EditTaxTable(Paytable& app);
