// The tax-table file shared with others: a second operator's paytable, an administrator's copy
// and a script change it between the keys of a run. Nothing another program saved is
// overwritten unseen, and no save is lost unseen.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "file_locks.h"
#include "tests/support/case_name.h"
#include "tests/support/program_fixture.h"

namespace k = key;
namespace fs = std::filesystem;

namespace {

const char kReplaced[] = ": the file was replaced or removed since it was opened";
const char kShortened[] = ": the file was shortened since it was opened";

std::string table(const char* description) { return recordFile(sampleTable(description, 7)); }

void append(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// A reader's lock on a read-only open, held by another process until this object goes.
class OtherProgramsLock {
 public:
  explicit OtherProgramsLock(const std::string& path) {
    int ready[2], done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) throw std::runtime_error("pipe");
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(done[1]);
      const int fd = ::open(path.c_str(), O_RDONLY);
      struct flock lock {};
      lock.l_type = F_RDLCK;
      lock.l_whence = SEEK_SET;
      const char answer = ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      char byte;
      while (::read(done[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char answer = 'n';
    if (::read(ready[0], &answer, 1) != 1 || answer != 'y') ADD_FAILURE() << "no lock";
    ::close(ready[0]);
    release_ = done[1];
  }
  ~OtherProgramsLock() {
    ::close(release_);
    ::waitpid(child_, nullptr, 0);
  }
  OtherProgramsLock(const OtherProgramsLock&) = delete;
  OtherProgramsLock& operator=(const OtherProgramsLock&) = delete;

 private:
  pid_t child_ = -1;
  int release_ = -1;
};

// Another operator's paytable on a machine of its own, over the same data directory.
struct OtherOperator {
  explicit OtherOperator(const fs::path& root) : app(machine, root.string()) {}
  int run(const std::vector<KeyCode>& keys) {
    console.addKeys(keys);
    return RunProgram(app, "c:\\data\\", message);
  }
  ScriptedConsole console;
  Machine machine{console, false};
  Paytable app;
  std::string message;
};

class SharedFile : public ProgramFixture {
 protected:
  SharedFile() {
    writeFile(taxPath(), original);
    writeFile(configPath(), configWith(2, 0x4F));
  }
  // Keys for this run, and what happens to the file before the key after them is read. Every
  // such moment is one where the program waits for a key: the file is never locked then.
  void keys(const std::vector<KeyCode>& keys) { console.addKeys(keys); }
  void meanwhile(std::function<void()> action) {
    console.addAction([this, action] {
      EXPECT_TRUE(lockable(taxPath())) << "a lock is held while waiting for a key";
      action();
    });
  }
  int runAll() { return run({}); }
  std::string record(int n) const {
    return taxBytes().substr((n - 1) * kRecordBytes, kRecordBytes);
  }

  const std::string original = fourTables();
  OtherOperator other{root.path()};
};

// Table 3 with a new description and 1500 in Field 1, saved with F10.
const std::vector<KeyCode> kEditThree = join({{k::kDown, k::kDown, k::kEnter},
                                              typed("03 single"),
                                              {k::kEnter, k::kCtrlHome},
                                              typed("1500"),
                                              {k::kEnter}});

TaxTableRecord editedThree() {
  TaxTableRecord record = sampleTable("03 SINGLE", 300);
  record.HeaderAmount1 = 1500;
  return record;
}

struct ChangeCase {
  const char* name;
  std::function<void(const std::string& path)> change;
  std::vector<std::string> lines;  // list lines 1 on, the add line last
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class ListFollowsTheFile : public SharedFile, public ::testing::WithParamInterface<ChangeCase> {};

// Each time the list is shown it counts the tables again: lines of new records come from the
// file, lines past a shortened end go, and the add line follows the last record.
TEST_P(ListFollowsTheFile, EveryTimeItIsShown) {
  const ChangeCase& c = GetParam();
  meanwhile([&] { c.change(taxPath()); });
  keys({k::kEsc, 'N'});
  meanwhile([&] {
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(app.TableList[i + 1], c.lines[i]) << "line " << i + 1;
    EXPECT_EQ(app.TableList[c.lines.size() + 1], "");
    EXPECT_EQ(rowText(5 + c.lines.size(), 58, 76), c.lines.back()) << "the add line, listed";
  });
  keys({k::kEsc, 'Y'});
  EXPECT_EQ(runAll(), 0) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ListFollowsTheFile,
    ::testing::Values(
        ChangeCase{"TwoAppended",
                   [](const std::string& path) {
                     append(path, table("05 ALL NEW") + table("06 ALL NEWER"));
                   },
                   {" 1  STATE          ", " 2  CITY           ", " 3  01 SINGLE      ",
                    " 4  02 MARRIED     ", " 5  05 ALL NEW     ", " 6  06 ALL NEWER   ",
                    " 7  -> Add a Table "}},
        ChangeCase{"CutToTwo",
                   [](const std::string& path) {
                     ASSERT_EQ(::truncate(path.c_str(), 2 * kRecordBytes + 9), 0);
                   },
                   {" 1  STATE          ", " 2  CITY           ", " 3  -> Add a Table "}},
        ChangeCase{"Emptied",
                   [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 0), 0); },
                   {" 1  -> Add a Table "}}),
    [](const auto& info) { return info.param.name; });

// Two operators add a table at the same time: the one who saves second gets the next number,
// and nothing is overwritten.
TEST_F(SharedFile, AddedTableGoesAtTheCurrentEnd) {
  keys(join({{k::kEnd, k::kEnter}, typed("05 all first")}));
  meanwhile([&] {
    EXPECT_EQ(
        other.run(join({{k::kEnd, k::kEnter}, typed("05 all second"), {k::F(10), k::kEsc, 'Y'}})),
        0)
        << other.message;
  });
  keys({k::F(10)});
  meanwhile([&] {
    EXPECT_EQ(rowBytes(11, 58, 76), std::string(" 6  05 ALL FIRST\0\0\0", 19)) << "listed";
    EXPECT_EQ(app.TableList[5], std::string(" 5  05 ALL SECOND\0\0", 19));
    EXPECT_EQ(app.TableList[6], std::string(" 6  05 ALL FIRST\0\0\0", 19));
    EXPECT_EQ(app.TableList[7], " 7  -> Add a Table ");
  });
  keys({k::kEsc, 'Y'});
  EXPECT_EQ(runAll(), 0) << message;
  const std::string file = taxBytes();
  ASSERT_EQ(file.size(), 6u * kRecordBytes);
  EXPECT_EQ(file.substr(0, 4 * kRecordBytes), original);
  EXPECT_EQ(record(5).substr(0, 15), std::string("05 ALL SECOND\0\0", 15));
  EXPECT_EQ(record(6).substr(0, 15), std::string("05 ALL FIRST\0\0\0", 15));
}

// The table was saved by another operator while this one edited it: this save is refused with
// a window, and the list shows the table as the file holds it.
TEST_F(SharedFile, TableChangedElsewhereIsNotOverwritten) {
  keys(kEditThree);
  meanwhile([&] {
    EXPECT_EQ(
        other.run(
            join({{k::kDown, k::kDown, k::kEnter}, typed("03 married"), {k::F(10), k::kEsc, 'Y'}})),
        0)
        << other.message;
  });
  keys({k::F(10)});
  const std::string saved = [&] {
    TaxTableRecord record = sampleTable("03 MARRIED", 300);
    return recordFile(record);
  }();
  meanwhile([&] {
    EXPECT_EQ(text(17, 4, 21, 37),
              "╔════════════════════════════════╗\n"
              "║                                ║\n"
              "║  Not saved: changed elsewhere  ║\n"
              "║                                ║\n"
              "╚════════════════════════════════╝\n");
    EXPECT_EQ(attrAt(19, 7), 0x4F);
    EXPECT_EQ(rowText(25), std::string(80, ' '));
    EXPECT_EQ(console.cues(), 1) << "the alert tone";
    EXPECT_EQ(record(3), saved);
  });
  keys({k::F(5)});  // any key, an extended one too
  meanwhile([&] {
    EXPECT_EQ(app.TableList[3], " 3  03 MARRIED     ");
    EXPECT_EQ(rowText(8, 58, 76), " 3  03 MARRIED     ");
  });
  keys({k::kEsc, 'Y'});
  EXPECT_EQ(runAll(), 0) << message;
  EXPECT_EQ(differences(taxBytes(), original.substr(0, 2 * kRecordBytes) + saved +
                                        original.substr(3 * kRecordBytes)),
            "");
}

// Written again with the same bytes, or another table changed: the save goes ahead.
TEST_F(SharedFile, OtherWritesLeaveTheTableToBeSaved) {
  keys(kEditThree);
  meanwhile([&] {
    const int fd = ::open(taxPath().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string other = table("02 ALL CHANGED");
    ASSERT_EQ(::pwrite(fd, original.data() + 2 * kRecordBytes, kRecordBytes, 2 * kRecordBytes),
              kRecordBytes);
    ASSERT_EQ(::pwrite(fd, other.data(), kRecordBytes, kRecordBytes), kRecordBytes);
    ::close(fd);
  });
  keys({k::F(10), k::kEsc, 'Y'});
  EXPECT_EQ(runAll(), 0) << message;
  EXPECT_EQ(record(3), recordFile(editedThree()));
  EXPECT_EQ(record(2), table("02 ALL CHANGED"));
  EXPECT_EQ(app.TableList[2], " 2  CITY           ") << "other lines are not read again";
}

// The save holds the lock for its check and its write.
TEST_F(SharedFile, SaveWritesUnderTheLock) {
  FileCalls calls = systemFileCalls();
  int writes = 0;
  calls.pwrite = [&](int fd, const void* data, std::size_t count, off_t at) {
    ++writes;
    EXPECT_FALSE(lockable(taxPath())) << "written without the lock";
    return ::pwrite(fd, data, count, at);
  };
  app.TaxFile.useCalls(calls);  // the journal's writes too
  keys(join({kEditThree, {k::F(10), k::kEsc, 'Y'}}));
  EXPECT_EQ(runAll(), 0) << message;
  EXPECT_EQ(writes, 4) << "the journal, its seal, the history, then the table";
  EXPECT_TRUE(lockable(taxPath()));
}

struct GoneCase {
  const char* name;
  std::function<void(const std::string& path, const std::string& copy)> change;
};

void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }

class FileGone : public SharedFile,
                 public ::testing::WithParamInterface<std::tuple<GoneCase, bool>> {};

// The name no longer leads to the file that was opened: the save stops the program, and
// neither the file that was opened nor what now has its name is written.
TEST_P(FileGone, SaveStopsAndWritesNothing) {
  const GoneCase& c = std::get<0>(GetParam());
  const bool adding = std::get<1>(GetParam());
  const std::string copy = root / "data/COPY.TAX";
  const int opened = ::open(taxPath().c_str(), O_RDONLY);  // to read the old file afterwards
  ASSERT_GE(opened, 0);
  keys(adding ? join({{k::kEnd, k::kEnter}, typed("05 all new")}) : kEditThree);
  meanwhile([&] { c.change(taxPath(), copy); });
  keys({k::F(10), k::kEsc, 'Y'});
  EXPECT_EQ(runAll(), 1);
  EXPECT_EQ(message, "paytable: cannot write: " + taxPath() + kReplaced);
  EXPECT_EQ(console.keysLeft(), 2u);
  std::string old(original.size() + 1, '\0');
  EXPECT_EQ(::pread(opened, old.data(), old.size(), 0), static_cast<ssize_t>(original.size()));
  ::close(opened);
  EXPECT_EQ(old.substr(0, original.size()), original) << "the opened file was written";
  for (const std::string& path : {copy, taxPath()}) {
    if (fs::is_regular_file(path)) {
      EXPECT_EQ(readFile(path), original) << path;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FileGone,
    ::testing::Combine(
        ::testing::Values(GoneCase{"CopiedOverWithARename",
                                   [](const std::string& path, const std::string& copy) {
                                     writeFile(copy, readFile(path));
                                     fs::rename(copy, path);
                                   }},
                          GoneCase{"Removed", [](const std::string& path,
                                                 const std::string&) { fs::remove(path); }},
                          GoneCase{"ReplacedByADirectory",
                                   [](const std::string& path, const std::string&) {
                                     fs::remove(path);
                                     fs::create_directory(path);
                                   }},
                          GoneCase{"ReplacedByALinkToACopy",
                                   [](const std::string& path, const std::string& copy) {
                                     writeFile(copy, readFile(path));
                                     fs::remove(path);
                                     fs::create_symlink(copy, path);
                                   }},
                          // Its link count still 1: only the inode tells.
                          GoneCase{"MovedAsideWithACopyPutBack",
                                   [](const std::string& path, const std::string& copy) {
                                     fs::rename(path, copy);
                                     writeFile(path, readFile(copy));
                                   }},
                          GoneCase{"DirectoryRenamed",
                                   [](const std::string& path, const std::string&) {
                                     fs::path dir = fs::path(path).parent_path();
                                     fs::rename(dir, dir.parent_path() / "moved");
                                   }}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "WhileAdding" : "");
    });

// Another program changed one byte that is not the description's: the save is refused all the
// same, and that byte stays.
class ChangedByte : public SharedFile, public ::testing::WithParamInterface<int> {};

TEST_P(ChangedByte, OfAnAmountRefusesTheSave) {
  const int offset = 2 * kRecordBytes + GetParam();
  std::string changed = original;
  changed[offset] = static_cast<char>(changed[offset] ^ 0x01);
  keys(kEditThree);
  meanwhile([&] { writeFile(taxPath(), changed); });
  keys({k::F(10), 'x', k::kEsc, 'Y'});
  EXPECT_EQ(runAll(), 0) << message;
  EXPECT_EQ(differences(taxBytes(), changed), "");
  EXPECT_EQ(app.TableList[3], " 3  01 SINGLE      ");
}

// A byte of bracket 1's base tax, and the last byte of bracket 10's percent.
INSTANTIATE_TEST_SUITE_P(Offsets, ChangedByte, ::testing::Values(58, kRecordBytes - 1), CaseName());

// The file was cut while the list showed: a line whose table is gone is not opened; the list
// comes back, built from the file.
TEST_F(SharedFile, AChosenTableThatIsGoneIsNotOpened) {
  keys({k::kDown, k::kDown});
  meanwhile([&] { ASSERT_EQ(::truncate(taxPath().c_str(), 2 * kRecordBytes + 100), 0); });
  keys({k::kEnter});
  meanwhile([&] {
    std::string screen;
    for (int row = 1; row <= 25; ++row) screen += rowText(row) + "\n";
    EXPECT_NE(screen.find("Tax Table List"), std::string::npos) << "the list is not back";
    EXPECT_EQ(app.TableList[3], " 3  -> Add a Table ");
    EXPECT_EQ(rowText(8, 58, 76), " 3  -> Add a Table ");
  });
  keys({k::kEsc, 'Y'});
  EXPECT_EQ(runAll(), 0) << message;
  EXPECT_EQ(taxBytes(), original.substr(0, 2 * kRecordBytes + 100));
}

// Another program holds the file, a reader's lock on a read-only open enough: the save waits,
// says so after a second, and ESC gives it up with the table still as typed; the next F10,
// with the file free, saves it.
TEST_F(SharedFile, ASaveWaitsForAnotherProgramAndESCGivesItUp) {
  std::optional<OtherProgramsLock> holder;
  keys(kEditThree);
  console.addAction([&] { holder.emplace(taxPath()); });
  keys({k::F(10)});
  keys(std::vector<KeyCode>(22, ScriptedConsole::kIdle));
  console.addAction([&] {
    EXPECT_EQ(rowText(25).substr(0, 43), "Waiting: another program holds QUORBEL.TAX ");
    EXPECT_EQ(taxBytes(), original);
  });
  keys({'x', k::kEsc});
  console.addAction([&] {
    EXPECT_EQ(console.bells(), 1) << "a key that does not give the wait up";
    EXPECT_NE(rowText(25).find("F10-Process"), std::string::npos) << "the hints are back";
    EXPECT_EQ(taxBytes(), original);
    holder.reset();
  });
  keys({k::F(10), k::kEsc, 'Y'});
  EXPECT_EQ(runAll(), 0) << message;
  EXPECT_EQ(record(3), recordFile(editedThree()));
}

struct CutCase {
  long long length;
  bool stops;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << "cut to " << c.length; }

class FileCut : public SharedFile, public ::testing::WithParamInterface<CutCase> {};

// A file cut before the table's place is never padded: the program stops. Cut inside the
// table, the table has changed: the window says so and nothing is written.
TEST_P(FileCut, IsNeverPaddedOrWrittenInto) {
  const CutCase& c = GetParam();
  keys(kEditThree);
  meanwhile([&] { ASSERT_EQ(::truncate(taxPath().c_str(), c.length), 0); });
  keys({k::F(10), 'x', k::kEsc, 'Y'});
  if (c.stops) {
    EXPECT_EQ(runAll(), 1);
    EXPECT_EQ(message, "paytable: cannot write: " + taxPath() + kShortened);
  } else {
    EXPECT_EQ(runAll(), 0) << message;
    EXPECT_EQ(app.TableList[3], " 3  -> Add a Table ");
  }
  EXPECT_EQ(taxBytes(), original.substr(0, c.length));
}

INSTANTIATE_TEST_SUITE_P(Lengths, FileCut,
                         ::testing::Values(CutCase{0, true}, CutCase{kRecordBytes, true},
                                           CutCase{2 * kRecordBytes - 1, true},
                                           CutCase{2 * kRecordBytes, false},
                                           CutCase{2 * kRecordBytes + 100, false},
                                           CutCase{3 * kRecordBytes - 1, false}),
                         CaseName());

}  // namespace

namespace {

// The file was replaced (copied over with a rename) while the list showed: the table chosen
// next is not read from the old file, and no program touches the journal at the name; the list
// comes back from the file now there, the bottom line says so, and a save goes into that file.
TEST_F(SharedFile, AFileReplacedWhileTheListShowsBringsTheListBackFromTheNewOne) {
  std::string replacement = original;
  replacement.replace(0, kRecordBytes, table("99 NEW FILE"));
  const std::string copy = root / "data/COPY.TAX";
  const int opened = ::open(taxPath().c_str(), O_RDONLY);
  meanwhile([&] {
    writeFile(copy, replacement);
    fs::rename(copy, taxPath());
  });
  keys({k::kEnter});
  console.addAction([&] {
    EXPECT_EQ(rowText(25).substr(0, 41), "File replaced elsewhere: list read again ");
    EXPECT_EQ(app.TableList[1], " 1  99 NEW FILE    ");
  });
  keys(join({{k::kEnter}, typed("01 saved"), {k::F(10), k::kEsc, 'Y'}}));
  EXPECT_EQ(runAll(), 0) << message;
  EXPECT_EQ(record(1).substr(0, 8), "01 SAVED");
  EXPECT_EQ(taxBytes().substr(kRecordBytes), replacement.substr(kRecordBytes));
  std::string old(original.size(), '\0');
  EXPECT_EQ(::pread(opened, old.data(), old.size(), 0), static_cast<ssize_t>(original.size()));
  ::close(opened);
  EXPECT_EQ(old, original) << "the old file was written";
}

}  // namespace
