/*
 * Puts a saved screen back in one block copy, or cell by cell after a retrace wait when paced; a
 * page without a base is skipped.
 */
#include "screen/restscrn.h"

#include <cstring>

#include "platform/pc/machine.h"
#include "screen/text_memory.h"

void RESTSCRN(Machine& machine, const ScreenBuffer& buffer, int page, int noWait) {
  std::uint8_t* base = text_memory::pageBase(machine, page);
  if (base == nullptr) return;
  if (!text_memory::isPaced(machine, noWait)) {
    std::memcpy(base, buffer.data(), buffer.size());
    return;
  }
  for (int i = 0; i < kScreenCells; ++i) {
    text_memory::awaitRetrace(machine);
    base[i * 2] = buffer[i * 2];
    base[i * 2 + 1] = buffer[i * 2 + 1];
  }
}
