#include "screen/printat.h"

#include <algorithm>

#include "platform/pc/machine.h"

namespace screen_detail {

bool isPaced(const Machine& machine, int noWait) {
  return noWait == 0 && machine.biosCrtcPort() != Machine::kMonoPort;
}

std::uint8_t* pageBase(Machine& machine, int page) {
  if (machine.biosCrtcPort() == Machine::kMonoPort) page = 0;
  long offset = static_cast<long>(page) * machine.biosPageSize();
  if (offset < 0 || offset + kScreenCells * 2 > machine.textMemoryBytes()) return nullptr;
  return machine.textMemory() + offset;
}

void paceCell(Machine& machine, bool paced) {
  if (!paced) return;
  while (machine.readStatusRegister() & 1) {
  }
  while (!(machine.readStatusRegister() & 1)) {
  }
}

}  // namespace screen_detail

void PRINTAT(Machine& machine, std::string_view text, int row, int column, int attribute, int page,
             int noWait) {
  if (text.empty()) return;
  std::uint8_t* base = screen_detail::pageBase(machine, page);
  if (base == nullptr) return;
  const bool paced = screen_detail::isPaced(machine, noWait);
  const long start = static_cast<long>(row - 1) * machine.biosColumns() + (column - 1);
  // A write past the screen is dropped, cell by cell.
  const long first = std::max(start, 0L);
  const long end = std::min(start + static_cast<long>(text.size()), long{kScreenCells});
  const auto byte = static_cast<std::uint8_t>(attribute & 0xFF);
  std::uint8_t* out = base + first * 2;
  for (long cell = first; cell < end; ++cell, out += 2) {
    if (paced) screen_detail::paceCell(machine, true);
    out[0] = static_cast<std::uint8_t>(text[cell - start]);
    out[1] = byte;
  }
}
