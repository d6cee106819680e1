#pragma once
// Files for the tests, built by the product's own encoders: tax records and configuration
// records as the package writes them.
#include <string>

#include "app/config.h"
#include "app/taxfile.h"

// A configuration record with these values, every other byte `fill`, cut or padded with `fill`
// to `length` bytes (a file shorter or longer than the record).
std::string configFile(const ConfigValues& values, char fill = '\0', int length = kConfigBytes);
// The 287 file bytes of a record.
std::string recordFile(const TaxTableRecord& record);
