/*
 * Narrows a range to the whole 2 MiB pages inside it and advises the kernel about those alone.
 */
#include "platform/files/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

void adviseHugePages(void* start, std::size_t bytes) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  // The outer remainder turns a full page into 0 when start is already aligned.
  const std::size_t before = (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) %
                             kHugePage;  // the bytes up to the first whole huge page
  // With no whole huge page past the gap there is nothing to advise, and the subtraction below
  // would wrap around if bytes were less than before.
  if (bytes < before + kHugePage) return;
  ::madvise(static_cast<char*>(start) + before, (bytes - before) / kHugePage * kHugePage,
            MADV_HUGEPAGE);
}
