#pragma once
// How paytable's costs grow: with the number of tables in the file, and with a data directory
// deep down in large directories.
#include "bench/bench_session.h"
#include "bench/report.h"

void benchFileSize(const Setup& setup, Report& report);
void benchDeepDirectory(const Setup& setup, Report& report);
