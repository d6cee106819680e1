#include <cstring>

#include "platform/pc/machine.h"
#include "screen/printat.h"
#include "screen/screenbuffer.h"

void RESTSCRN(Machine& machine, const ScreenBuffer& buffer, int page, int noWait) {
  std::uint8_t* base = screen_detail::pageBase(machine, page);
  if (base == nullptr) return;
  if (!screen_detail::isPaced(machine, noWait)) {
    std::memcpy(base, buffer.data(), buffer.size());
    return;
  }
  for (int i = 0; i < kScreenCells; ++i) {
    screen_detail::paceCell(machine, true);
    base[i * 2] = buffer[i * 2];
    base[i * 2 + 1] = buffer[i * 2 + 1];
  }
}
