#pragma once
// The tax-table file: a headerless sequence of 287-byte records, and the list of its tables.
#include <array>
#include <cstdint>
#include <string_view>

#include "app/paytable.h"

inline constexpr std::string_view kTaxFileName = "QUORBEL.TAX";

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
// The chosen line's table into CurrentRecord: record TableNumber, or for the add line a new
// table of 287 zero bytes. What was read is kept for the save's check.
void loadTable(Paytable& app);
// CurrentRecord as record n, written and flushed to the disk.
void writeTable(Paytable& app, int n);

// " n" padded with blanks and cut to 4 characters, then the 15 description bytes as they are.
ListEntry makeListLine(int n, std::string_view description);
ListEntry makeListLine(int n, const Description& description);
ListEntry makeAddLine(int n);

// At start-up: list lines for the tables in the file (at most 100).
void buildTableList(Paytable& app);
// Each time the list is shown: count again, make the lines of tables that appeared since, drop
// those past a shortened end and put the add line after the last table.
// Returns the number of list lines.
int prepareTableList(Paytable& app);
// The number of list lines for the current TableCount.
int listLineCount(const Paytable& app);

enum class SaveResult { Saved, ChangedElsewhere };
// Writes CurrentRecord as record TableNumber, reads its description back and rebuilds its line,
// all under an exclusive lock on the file, and only when the file is still the one opened: a
// new table goes at the file's current end (TableNumber follows it); a table that another
// program changed since it was read is not written, and its line is rebuilt from the file.
// A file replaced, removed or cut short since stops the program (SystemError).
SaveResult saveTable(Paytable& app);
