#pragma once
// paytable's command-line commands on a large file against short Python scripts doing the same
// jobs with the standard library.
#include "bench/bench_session.h"
#include "bench/report.h"

// scripts: the directory of export.py, check.py and import.py.
void benchCommands(const Setup& setup, const std::string& scripts, Report& report);
