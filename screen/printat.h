#pragma once
#include <string_view>

class Machine;

// Writes text into consecutive cells from (row, column), every cell in one attribute, straight
// into text memory; the cursor is neither used nor moved.
void PRINTAT(Machine& machine, std::string_view text, int row, int column, int attribute, int page,
             int noWait);

// PRINTAT as the system always calls it: page 0, no waiting for the retrace.
inline void printAt(Machine& machine, std::string_view text, int row, int column, int attribute) {
  PRINTAT(machine, text, row, column, attribute, 0, -1);
}
