#pragma once
// The tax-table file: a headerless sequence of 287-byte records, and the list of its tables.
#include <array>
#include <cstdint>
#include <string_view>

#include "app/paytable.h"

using RecordBytes = std::array<std::uint8_t, kRecordBytes>;
using Description = std::array<std::uint8_t, 15>;

// The list holds 100 lines: with 100 tables or more it shows tables 1 to 100 and no add line.
constexpr int kListLines = kListSlots - 1;

// A record's file bytes: the description, then the 34 amounts as little-endian binary64.
RecordBytes encodeRecord(const TaxTableRecord& record);
TaxTableRecord decodeRecord(const RecordBytes& bytes);

// TableCount from the file's length: whole records only, at most 32767.
int countTables(Paytable& app);
Description readDescription(const Paytable& app, int n);
// Record n into CurrentRecord; what the file does not hold arrives as zero bytes.
void readTable(Paytable& app, int n);
// CurrentRecord as record n, written and flushed to the disk.
void writeTable(Paytable& app, int n);

// " n" padded with blanks and cut to 4 characters, then the 15 description bytes as they are.
ListEntry makeListLine(int n, std::string_view description);
ListEntry makeListLine(int n, const Description& description);
ListEntry makeAddLine(int n);

// At start-up: list lines for the tables in the file (at most 100).
void buildTableList(Paytable& app);
// Each time the list is shown: count again and put the add line after the last table.
// Returns the number of list lines.
int prepareTableList(Paytable& app);
// The number of list lines for the current TableCount.
int listLineCount(const Paytable& app);
// Writes CurrentRecord as record TableNumber, reads its description back and rebuilds its line.
void saveTable(Paytable& app);
