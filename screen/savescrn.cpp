/*
 * Takes a copy of a page, whole or paced cell by cell like the restore; without a page base the
 * buffer keeps its old contents.
 */
#include <cstring>

#include "platform/pc/machine.h"
#include "screen/printat.h"
#include "screen/screenbuffer.h"

void SAVESCRN(Machine& machine, ScreenBuffer& buffer, int page, int noWait) {
  const std::uint8_t* base = screen_detail::pageBase(machine, page);
  if (base == nullptr) return;
  if (!screen_detail::isPaced(machine, noWait)) {
    std::memcpy(buffer.data(), base, buffer.size());
    return;
  }
  for (int i = 0; i < kScreenCells; ++i) {
    screen_detail::paceCell(machine, true);
    buffer[i * 2] = base[i * 2];
    buffer[i * 2 + 1] = base[i * 2 + 1];
  }
}
