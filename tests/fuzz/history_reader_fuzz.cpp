// The history's reader on any bytes: every line parses or is refused with a reason and its line
// number, never a crash, and a block it takes whole ends in an end line.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "store/history.h"
#include "store/history_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("history", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, data, size) == static_cast<ssize_t>(size));
  const auto lines = static_cast<int>(std::count(data, data + size, '\n')) + 1;
  int taken = 0;
  readHistory(fd, static_cast<long long>(size), "QUORBEL.HST",
              {[&](const HistoryLine& line, int number) {
                 FUZZ_CHECK(number >= 1 && number <= lines);
                 FUZZ_CHECK(line.table >= 0 && line.table <= kMaxTableCount);
                 ++taken;
                 if (line.kind == HistoryLine::kEnd) FUZZ_CHECK(line.lines == taken - 1);
                 if (line.kind == HistoryLine::kEnd || line.kind == HistoryLine::kWrite) taken = 1;
               },
               [&](int number, const std::string& reason) {
                 FUZZ_CHECK(number >= 1 && number <= lines);
                 FUZZ_CHECK(!reason.empty());
               }});
  ::close(fd);
  return 0;
}
