#pragma once
// Megabytes of records filled once (a whole file's, a CSV's): in pages of 2 MiB where the system
// has them, one fault for each instead of 512, and faults are dear on a virtual machine. Only
// advice, given before the memory is first touched: where the system has none, the pages are the
// usual ones.
#include <cstddef>

void adviseHugePages(void* start, std::size_t bytes);
