#pragma once
// The list of tables that the pop-up list shows: a line for each table, and the add line.
#include <string_view>

#include "app/paytable.h"
#include "store/taxrecord.h"

// The list holds 100 lines: with 100 tables or more it shows tables 1 to 100 and no add line.
constexpr int kListLines = kListSlots - 1;

// " n" padded with blanks and cut to 4 characters, then the 15 description bytes as they are.
ListEntry makeListLine(int n, std::string_view description);
ListEntry makeListLine(int n, const Description& description);
ListEntry makeAddLine(int n);
// Line n from a description, where the list has a line n.
void setListLine(Paytable& app, int n, const Description& description);

// At start-up: list lines for the tables in the file (at most 100).
void buildTableList(Paytable& app);
// Each time the list is shown: count again, make the lines of tables that appeared since, drop
// those past a shortened end and put the add line after the last table.
// Returns the number of list lines.
int prepareTableList(Paytable& app);
// The number of list lines for the current TableCount.
int listLineCount(const Paytable& app);
