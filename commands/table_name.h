#pragma once
// A table as the commands' messages name it: table 3 "01 SINGLE" (the description without its
// trailing blanks).
#include <string>
#include <vector>

#include "store/taxrecord.h"

std::string tableName(int table, const Description& description);
// "table 3 "01 SINGLE", table 5 "03 MARRIED"" of the tables `records` holds (1-based numbers).
std::string tableNames(const std::vector<int>& tables, const std::vector<RecordBytes>& records);
