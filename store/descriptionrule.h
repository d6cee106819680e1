#pragma once
#include "store/taxrecord.h"

// Whether the form accepts the upper-cased description for a table: any for tables 1 and 2;
// from table 3 on, "SINGLE", "MARRIED" or "ALL" from its 4th character.
bool DescriptionRule(int tableNumber, const Description& description);
