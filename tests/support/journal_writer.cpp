// A writer of the tax file for the kill tests: it writes through the store as an import does,
// and can tell whether the file is free and what an open of it finds.
//   journal_writer write FILE TABLES GENERATION   every table 1..TABLES of that generation
//   journal_writer make FILE TABLES GENERATION    the same file, written plainly
//   journal_writer open FILE                      an open, as every program of ours does first
//   journal_writer free FILE                      status 0 when no one holds the file
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "store/taxstore.h"

namespace {

// A plain description ("TABLE 42"), so that a script can change it in an export, and
// amounts of every bit pattern.
RecordBytes tableOf(int n, int generation) {
  RecordBytes bytes{};
  for (int i = kDescriptionBytes; i < kRecordBytes; ++i)
    bytes[i] = static_cast<std::uint8_t>((n * 31 + i * 7 + generation * 101) & 0xFF);
  std::string description = "TABLE " + std::to_string(n);
  description.resize(kDescriptionBytes, ' ');
  std::copy(description.begin(), description.end(), bytes.begin());
  return bytes;
}

int write(const char* path, int tables, int generation) {
  TaxStore store;
  store.open(path, path, true);
  std::vector<RecordBytes> records;
  for (int n = 1; n <= tables; ++n) records.push_back(tableOf(n, generation));
  store.write([&] {
    std::vector<RecordWrite> writes;
    for (int n = 1; n <= tables; ++n) writes.push_back({n, &records[n - 1]});
    return writes;
  });
  return 0;
}

int make(const char* path, int tables, int generation) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (int n = 1; n <= tables; ++n) {
    const RecordBytes bytes = tableOf(n, generation);
    out.write(reinterpret_cast<const char*>(bytes.data()), kRecordBytes);
  }
  return out ? 0 : 1;
}

int open(const char* path) {
  TaxStore store;
  store.open(path, path, false);
  for (const std::string& notice : store.takeNotices()) std::printf("%s\n", notice.c_str());
  return 0;
}

int isFree(const char* path) {
  RecordFile file;
  file.open(path, path, kRecordBytes, true);
  return file.tryLock(F_WRLCK) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string verb = argc > 2 ? argv[1] : "";
    if (verb == "write" && argc == 5) return write(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (verb == "make" && argc == 5) return make(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (verb == "open" && argc == 3) return open(argv[2]);
    if (verb == "free" && argc == 3) return isFree(argv[2]);
    std::fprintf(stderr,
                 "usage: journal_writer write|make FILE TABLES GENERATION | open|free FILE\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "journal_writer: %s\n", error.what());
  }
  return 2;
}
