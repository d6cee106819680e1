#include "screen/printat.h"

#include "platform/machine.h"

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

void PRINTAT(Machine& machine, std::string_view text, int row, int column, int attribute,
             int page, int noWait) {
  if (text.empty()) return;
  std::uint8_t* base = screen_detail::pageBase(machine, page);
  if (base == nullptr) return;
  bool paced = screen_detail::isPaced(machine, noWait);
  long cell = static_cast<long>(row - 1) * machine.biosColumns() + (column - 1);
  for (char ch : text) {
    if (cell >= 0 && cell < kScreenCells) {  // a write past the screen is dropped
      screen_detail::paceCell(machine, paced);
      base[cell * 2] = static_cast<std::uint8_t>(ch);
      base[cell * 2 + 1] = static_cast<std::uint8_t>(attribute & 0xFF);
    }
    ++cell;
  }
}
