#pragma once
// The tax-table file: a headerless sequence of 287-byte records, read and written by table.
#include "app/paytable.h"
#include "store/taxrecord.h"

// Opens the tax file at the data directory's name for reading and writing, first undoing an
// interrupted write; named in messages by its path on this system.
void openTaxFile(Paytable& app, DirectoryCache* listings = nullptr);
// The file was replaced at its name since it was opened (FileReplaced): the file now at the
// name opened, recovered, and the list built again from it; the bottom line says so.
void reopenTaxFile(Paytable& app);

// TableCount from the file's length: whole records only, at most 32767.
int countTables(Paytable& app);
Description readDescription(Paytable& app, int n);
// Record n into CurrentRecord; what the file does not hold arrives as zero bytes.
void readTable(Paytable& app, int n);
// The chosen line's table into CurrentRecord: record TableNumber, or for the add line a new
// table of 287 zero bytes. What was read is kept for the save's check. False, and nothing
// loaded, when the file no longer holds the chosen table (cut since the list was shown).
bool loadTable(Paytable& app);

enum class SaveResult { Saved, ChangedElsewhere };
// Writes CurrentRecord as record TableNumber through the store, then reads its description back
// and rebuilds its line: a new table goes at the file's current end (TableNumber follows it); a
// table that another program changed since it was read is not written, and its line is rebuilt
// from the file. A file replaced, removed or cut short since stops the program (SystemError).
SaveResult saveTable(Paytable& app);
