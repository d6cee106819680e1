// What a write costs the disk: the flushes of a screen save and of an import, each of the data
// (fdatasync) and of the directory (fsync). The journal is flushed, then sealed and flushed
// again, its name (and a new history's) flushed, the history's block flushed, the records
// flushed, and the journal's removal flushed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "commands/csv.h"
#include "commands/import.h"
#include "store/taxstore.h"
#include "tests/support/builders.h"
#include "tests/support/program_fixture.h"

namespace {

namespace k = key;

// How many flushes of each kind the calls made.
struct Flushes {
  int data = 0;
  int directory = 0;
};

FileCalls counting(Flushes& flushes) {
  FileCalls calls = systemFileCalls();
  calls.fdatasync = [&flushes](int fd) {
    ++flushes.data;
    return ::fdatasync(fd);
  };
  calls.fsync = [&flushes](int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
      ++flushes.directory;
    else
      ++flushes.data;
    return ::fsync(fd);
  };
  return calls;
}

class FlushCount : public ProgramFixture {};

TEST_F(FlushCount, OfAScreenSave) {
  writeFile(taxPath(), fourTables());
  Flushes flushes;
  app.TaxFile.useCalls(counting(flushes));
  ASSERT_EQ(run(join({{k::kDown, k::kEnter}, typed("02 saved"), {k::F(10), k::kEsc, 'Y'}})), 0)
      << message;
  EXPECT_EQ(flushes.data, 4);
  EXPECT_EQ(flushes.directory, 2);
}

TEST_F(FlushCount, OfAnImport) {
  writeFile(taxPath(), fourTables());
  std::string csv = csvHeader(false) + "\r\n";
  for (int n = 1; n <= 40; ++n)
    csv += csvRow(n, encodeRecord(sampleTable("0" + std::to_string(n % 10) + " SINGLE", n)), false);
  Flushes flushes;
  TaxStore store;
  store.useCalls(counting(flushes));
  store.open(taxPath(), taxPath(), true);
  importTables(store, readTablesCsv(csv));
  EXPECT_EQ(flushes.data, 4);
  EXPECT_EQ(flushes.directory, 2);
}

}  // namespace
