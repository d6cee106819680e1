#pragma once
// Where the screen routines find a page in text memory, and how they pace their writes to the
// display's retrace.
#include <cstdint>

class Machine;

namespace text_memory {
// The first byte of a page in text memory, as the display reports it; null past its memory.
std::uint8_t* pageBase(Machine& machine, int page);
// Writes are paced on a colour display unless the no-wait flag is set.
bool isPaced(const Machine& machine, int noWait);
// Waits for the start of a retrace.
void awaitRetrace(Machine& machine);
}  // namespace text_memory
