#pragma once
// Files for the tests, built by the product's own encoders: tax records and configuration
// records as the package writes them.
#include <functional>
#include <string>
#include <string_view>

#include "app/config.h"
#include "store/taxrecord.h"

// The text's bytes, the rest of the 15 `pad`: blanks, as the form stores a typed description.
Description descriptionOf(std::string_view text, std::uint8_t pad = ' ');
// A table with this description and amount k (0 to 33) from amountAt, zero without.
TaxTableRecord taxRecord(const Description& description,
                         const std::function<double(int)>& amountAt = nullptr);
TaxTableRecord taxRecord(std::string_view description,
                         const std::function<double(int)>& amountAt = nullptr);
// A table whose amount k is base + k, so that no two tables of a test share an amount.
TaxTableRecord sampleTable(std::string_view description, double base);
// STATE, CITY, 01 SINGLE and 02 MARRIED: sample tables from bases 100, 200, 300 and 400.
std::string fourTables();

// The 287 file bytes of a record.
std::string recordFile(const TaxTableRecord& record);
std::string recordFile(const RecordBytes& bytes);

// A configuration record with these values, every other byte `fill`, cut or padded with `fill`
// to `length` bytes (a file shorter or longer than the record).
std::string configFile(const ConfigValues& values, char fill = '\0', int length = kConfigBytes);
// The style and one colour for all six roles, every other byte 0x5A.
std::string configWith(int style, int colour);
