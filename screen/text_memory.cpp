/*
 * Computes page addresses and paces writes by the CRTC port the BIOS reports: monochrome means
 * page 0, unpaced.
 */
#include "screen/text_memory.h"

#include "platform/pc/machine.h"

namespace text_memory {

bool isPaced(const Machine& machine, int noWait) {
  return noWait == 0 && machine.biosCrtcPort() != Machine::kMonoPort;
}

std::uint8_t* pageBase(Machine& machine, int page) {
  if (machine.biosCrtcPort() == Machine::kMonoPort) page = 0;
  long offset = static_cast<long>(page) * machine.biosPageSize();
  // The whole page must fit, at two bytes a cell.
  if (offset < 0 || offset + kScreenCells * 2 > machine.textMemoryBytes()) return nullptr;
  return machine.textMemory() + offset;
}

void awaitRetrace(Machine& machine) {
  // A retrace already under way must end first, or the wait could return midway through it.
  while (machine.readStatusRegister() & 1) {
  }
  while (!(machine.readStatusRegister() & 1)) {
  }
}

}  // namespace text_memory
