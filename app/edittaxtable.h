#pragma once
#include <array>
#include <cstdint>

struct Paytable;

enum class EditOutcome { Save, Escape };

// Walks the fields of the form from the description on, until F10 (Save) or ESC (Escape).
EditOutcome EditTaxTable(Paytable& app);

// Whether the form accepts the upper-cased description for a table: any for tables 1 and 2;
// from table 3 on, "SINGLE", "MARRIED" or "ALL" from its 4th character.
bool DescriptionRule(int tableNumber, const std::array<std::uint8_t, 15>& description);
