#pragma once
#include <cstdint>
#include <string_view>

class Machine;

// Writes text into consecutive cells from (row, column), every cell in one attribute, straight
// into text memory; the cursor is neither used nor moved.
void PRINTAT(Machine& machine, std::string_view text, int row, int column, int attribute, int page,
             int noWait);

namespace screen_detail {
// The first byte of a page in text memory, as the display reports it.
std::uint8_t* pageBase(Machine& machine, int page);
// Waits for the start of a retrace when the writes are paced.
void paceCell(Machine& machine, bool paced);
bool isPaced(const Machine& machine, int noWait);
}  // namespace screen_detail
