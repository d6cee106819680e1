// Saving a table when the disk does not cooperate: a save is either completed or reported, and a
// failed one leaves the file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file_faults.h"
#include "tests/support/case_name.h"
#include "tests/support/program_fixture.h"

namespace k = key;
using namespace std::string_literals;

namespace {

// A scripted disk and the outcome it must lead to. The first list of answers is for writes and the
// second for flushes: a positive number is how many bytes a write takes, a negative one the errno
// it fails with.
struct SaveCase {
  const char* what;
  DiskAnswers disk;
  int failure;  // errno of the message, 0 when the save succeeds
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name when a test fails,
// not its raw bytes.
void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.what; }

// EINTR counts as a reason to try again, for a write and for a flush alike, so that case expects
// success. In {120, -ENOSPC} the first write already puts 120 new bytes in the file before the
// second fails, so the save has something to undo. A write that takes 0 bytes sets no errno, yet
// must be reported as ENOSPC.
const SaveCase kSaveCases[] = {
    {"short writes", {{100, 1, 50}, {}}, 0},
    {"interrupted", {{-EINTR, 10, -EINTR}, {-EINTR}}, 0},
    {"disk full", {{-ENOSPC}, {}}, ENOSPC},
    {"disk full after a short write", {{120, -ENOSPC}, {}}, ENOSPC},
    {"nothing written", {{0}, {}}, ENOSPC},
    {"I/O error", {{-EIO}, {}}, EIO},
    {"I/O error after a short write", {{200, -EIO}, {}}, EIO},
    {"flush fails", {{}, {-EIO}}, EIO},
    {"short write then flush fails", {{7}, {-EIO}}, EIO},
};

class SaveFaults : public ProgramFixture, public ::testing::WithParamInterface<SaveCase> {
 protected:
  // Both files have to exist before run opens them. The faults are bound to the table file's name
  // because the journal is written through the same calls and would otherwise use up the answers.
  SaveFaults() {
    writeFile(taxPath(), original);
    writeFile(configPath(), configWith(2, 0x1F));
    app.TaxFile.useCalls(forFile("QUORBEL.TAX", answeringCalls(GetParam().disk)));
  }
  const std::string original = fourTables();
};

// Table 3 gets a new description and its first header amount; F10 saves it.
const std::vector<KeyCode> kEditTableThree = join({{k::kDown, k::kDown, k::kEnter},
                                                   typed("02 single"),
                                                   {k::kEnter, k::kCtrlHome},
                                                   typed("1500"),
                                                   {k::F(10), k::kEsc, 'Y'}});

TEST_P(SaveFaults, ChangedTableIsSavedOrTheProgramStopsWithTheFileAsItWas) {
  const SaveCase& c = GetParam();
  const int status = run(kEditTableThree);
  if (c.failure == 0) {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(message, "");
    // The description is typed in lower case and stored in capitals.
    TaxTableRecord expected = sampleTable("02 SINGLE", 300);
    expected.HeaderAmount1 = 1500;
    std::string file = original;
    // Table 3 starts after two whole records. Replacing it by a record of the same length keeps
    // the others in place, so the comparison covers them as well.
    file.replace(2 * kRecordBytes, kRecordBytes, recordFile(expected));
    EXPECT_EQ(differences(taxBytes(), file), "");
    EXPECT_EQ(app.TableList[3], " 3  02 SINGLE      ");
    return;
  }
  EXPECT_EQ(status, 1);
  EXPECT_EQ(message, "paytable: cannot write: " + taxPath() + ": " + std::strerror(c.failure));
  EXPECT_EQ(differences(taxBytes(), original), "") << "a failed save leaves every record as it was";
  // The two keys are the ESC and 'Y' that follow F10 in the script.
  EXPECT_EQ(console.keysLeft(), 2u) << "nothing after F10 was read";
  // The list line may change only once the record is on disk, so after a failure it still shows
  // the old description.
  EXPECT_EQ(app.TableList[3], " 3  01 SINGLE      ");
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(rowText(row).find("Tax Table List"), std::string::npos) << "the list came back";
  }
}

INSTANTIATE_TEST_SUITE_P(Disk, SaveFaults, ::testing::ValuesIn(kSaveCases), CaseName());

// A table added through the add line: a failed save takes back what it appended.
class AddFaults : public SaveFaults {};

TEST_P(AddFaults, AddedTableIsAppendedOrTheFileKeepsItsLength) {
  const SaveCase& c = GetParam();
  const std::string partial(100, '\x55');  // a torn record after the last whole one
  writeFile(taxPath(), original + partial);
  const int status =
      run(join({{k::kEnd, k::kEnter}, typed("05 ALL STAFF"), {k::F(10), k::kEsc, 'Y'}}));
  if (c.failure == 0) {
    EXPECT_EQ(status, 0);
    // Four whole records precede the new one. Taking all bytes from there to the end also proves
    // that nothing follows it; 12 is the length of "05 ALL STAFF".
    std::string added = taxBytes().substr(4 * kRecordBytes);
    EXPECT_EQ(added, "05 ALL STAFF" + std::string(kRecordBytes - 12, '\0'))
        << "a new table starts from zero bytes, whatever the torn record held";
    return;
  }
  EXPECT_EQ(status, 1);
  // The new record goes over the torn one, so cutting the file is not enough. After a short write
  // of 120 bytes, the first 100 positions must get their old bytes back and the 20 beyond them
  // must go.
  EXPECT_EQ(differences(taxBytes(), original + partial), "");
}

INSTANTIATE_TEST_SUITE_P(Disk, AddFaults, ::testing::ValuesIn(kSaveCases), CaseName());

// Another program added table 5 over the torn record meanwhile: the new table goes after it,
// and a failed save takes back only what it appended.
TEST_P(AddFaults, AddedAfterAnotherProgramsTableOrTheFileKeepsThat) {
  const SaveCase& c = GetParam();
  writeFile(taxPath(), original + std::string(100, '\x55'));
  const std::string theirs = recordFile(sampleTable("05 ALL THEIRS", 500));
  // The script is consumed in order: these keys are typed first, then the action changes the file,
  // and F10, queued by run below, saves after that change.
  console.addKeys(join({{k::kEnd, k::kEnter}, typed("05 ALL STAFF")}));
  console.addAction([&] {
    const int fd = ::open(taxPath().c_str(), O_WRONLY);
    // Writing at the fifth record's place covers the 100 torn bytes and leaves five whole tables.
    ASSERT_EQ(::pwrite(fd, theirs.data(), kRecordBytes, 4 * kRecordBytes), kRecordBytes);
    ::close(fd);
  });
  const int status = run({k::F(10), k::kEsc, 'Y'});
  if (c.failure == 0) {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(differences(taxBytes(), original + theirs + "05 ALL STAFF" +
                                          std::string(kRecordBytes - 12, '\0')),
              "");
    // The s suffix keeps the three zero bytes in the expected string; a plain literal would end at
    // the first. They fill the 15 bytes of the description after the 12 typed.
    EXPECT_EQ(app.TableList[6], " 6  05 ALL STAFF\0\0\0"s);
    return;
  }
  EXPECT_EQ(status, 1);
  // The torn bytes are not expected back here, since the other program's table has replaced them.
  EXPECT_EQ(differences(taxBytes(), original + theirs), "");
}

// The save writes in place: the package's file keeps its identity, and only the saved record's
// bytes are written.
class SaveInPlace : public ProgramFixture {};

TEST_F(SaveInPlace, KeepsInodeModeAndOwnerAndTouchesOnlyTheRecord) {
  const std::string original = fourTables();
  writeFile(taxPath(), original);
  writeFile(configPath(), configWith(2, 0x1F));
  const std::string configBefore = readFile(configPath());
  ASSERT_EQ(::chmod(taxPath().c_str(), 0640), 0);
  // Giving a file to another owner needs root, so an ordinary user's run compares the owner it
  // already has.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(taxPath().c_str(), 4321, 4322), 0);
  }
  // Taken after chmod and chown, so that the altered mode and owner are what the save must
  // preserve.
  struct stat before {};
  ASSERT_EQ(::stat(taxPath().c_str(), &before), 0);

  std::vector<std::pair<off_t, std::size_t>> writes;
  FileCalls taxCalls = systemFileCalls();
  std::vector<int> taxOpenFlags, configOpenFlags;
  taxCalls.open = [&](const char* path, int flags) {
    taxOpenFlags.push_back(flags);
    return ::open(path, flags);
  };
  // The range is noted before the write is passed on, so a failed attempt would be recorded too.
  taxCalls.pwrite = [&](int fd, const void* data, std::size_t count, off_t at) {
    writes.emplace_back(at, count);
    return ::pwrite(fd, data, count, at);
  };
  FileCalls configCalls = systemFileCalls();
  configCalls.open = [&](const char* path, int flags) {
    configOpenFlags.push_back(flags);
    return ::open(path, flags);
  };
  // A write here marks the test as failed and never reaches the disk, while the run goes on.
  configCalls.pwrite = [&](int, const void*, std::size_t, off_t) -> ssize_t {
    ADD_FAILURE() << "the configuration file was written";
    errno = EBADF;
    return -1;
  };
  // Binding the recorder to the table's name keeps the journal's writes, which have offsets of
  // their own, out of the list.
  app.TaxFile.useCalls(forFile("QUORBEL.TAX", taxCalls));
  app.ConfigFile.useCalls(configCalls);
  ASSERT_EQ(run(kEditTableThree), 0) << message;

  struct stat after {};
  ASSERT_EQ(::stat(taxPath().c_str(), &after), 0);
  // A save that wrote a new file and renamed it over the old one would show another inode.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  const std::string saved = taxBytes();
  ASSERT_EQ(saved.size(), original.size());
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (saved[i] != original[i]) {
      EXPECT_TRUE(i >= 2 * kRecordBytes && i < 3 * kRecordBytes) << "byte " << i << " changed";
    }
  }
  // Bytes rewritten with the same values outside the record escape the comparison above but are
  // caught here.
  for (auto [at, count] : writes) {
    EXPECT_GE(at, 2 * kRecordBytes);
    EXPECT_LE(at + static_cast<off_t>(count), 3 * kRecordBytes);
  }

  ASSERT_EQ(taxOpenFlags.size(), 1u);
  EXPECT_EQ(taxOpenFlags[0] & O_ACCMODE, O_RDWR);
  // With O_APPEND, Linux ignores the offset given to pwrite and writes at the end of the file.
  EXPECT_EQ(taxOpenFlags[0] & (O_CREAT | O_TRUNC | O_APPEND), 0);
  ASSERT_EQ(configOpenFlags.size(), 1u);
  EXPECT_EQ(configOpenFlags[0] & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(configOpenFlags[0] & (O_CREAT | O_TRUNC), 0);
  EXPECT_EQ(readFile(configPath()), configBefore);
}

}  // namespace
