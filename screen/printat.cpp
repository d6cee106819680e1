/*
 * Turns a row and column into a cell number and writes character and attribute pairs from there.
 * Text that passes the end of a row runs on into the next.
 */
#include "screen/printat.h"

#include <algorithm>

#include "platform/pc/machine.h"
#include "screen/text_memory.h"

void PRINTAT(Machine& machine, std::string_view text, int row, int column, int attribute, int page,
             int noWait) {
  if (text.empty()) return;
  std::uint8_t* base = text_memory::pageBase(machine, page);
  if (base == nullptr) return;
  const bool paced = text_memory::isPaced(machine, noWait);
  const long start = static_cast<long>(row - 1) * machine.biosColumns() + (column - 1);
  // A write past the screen is dropped, cell by cell.
  const long first = std::max(start, 0L);
  const long end = std::min(start + static_cast<long>(text.size()), long{kScreenCells});
  const auto byte = static_cast<std::uint8_t>(attribute & 0xFF);
  std::uint8_t* out = base + first * 2;
  for (long cell = first; cell < end; ++cell, out += 2) {
    if (paced) text_memory::awaitRetrace(machine);
    out[0] = static_cast<std::uint8_t>(text[cell - start]);
    out[1] = byte;
  }
}
