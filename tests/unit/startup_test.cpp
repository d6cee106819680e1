/*
 * Runs program start-up from the command line to the loaded table list, with the files in a
 * temporary directory that stands for drive C: and the keys in a script. A path whose tax file is
 * not found leads to a dialog that asks again until a file is found or ESC ends the program. The
 * outcome shows in three ways: StartUp returns and the tests read the state it left in app, it
 * throws ProgramEnd or SystemError, or the script runs dry while the dialog waits and
 * ScriptExhausted leaves the screen as drawn. Keys and actions must therefore be queued before
 * StartUp is called.
 */
#include "app/startup.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/paytable.h"
#include "file_faults.h"
#include "platform/files/system_error.h"
#include "platform/pc/run_end.h"
#include "screen/editline.h"
#include "screen/printat.h"
#include "tests/support/builders.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/scripted_console.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::string_literals;

std::string tableRecord(const std::string& description) {
  return recordFile(taxRecord(descriptionOf(description, 0)));
}

std::string configWithStyle(int style) { return configFile({style, {}}); }

// Every name below a directory, to show that nothing was created or changed.
std::vector<std::string> listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // Directories are listed with size 0, because file_size is meant for files.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    names.push_back(entry.path().string() + " " +
                    std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
  // Directory iteration has no fixed order, so two listings compare equal only when sorted.
  std::sort(names.begin(), names.end());
  return names;
}

class StartUpTest : public ScreenTest {
 protected:
  // The name is in lower case while the program asks for QUORBEL.TAX, so opening it depends on the
  // search that disregards case. No configuration file is made, which leaves the defaults in force
  // unless a test adds one.
  StartUpTest() {
    writeFile(root / "data/quorbel.tax", tableRecord("SINGLE") + tableRecord("JOINT"));
  }

  // Runs start-up; true when it ended the program with status 0.
  bool endsProgram(const std::string& commandLine) {
    // Only ProgramEnd is caught; a SystemError or an exhausted script passes through and fails the
    // test.
    try {
      StartUp(app, commandLine);
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 0);
      return true;
    }
    return false;
  }
  // The caption the window shows in its bottom edge, empty when there is none.
  std::string caption() const {
    std::string edge = rowBytes(21, 4, 47);
    // These are the code page 437 bytes of the two arrowheads around the caption. Each has a blank
    // on its inner side: with the arrows at 2 and 33, the text starts at 4 and is 33 - 2 - 3 = 28
    // characters long, as for "C:\DATAQUORBEL.TAX not found".
    std::size_t start = edge.find('\x10'), end = edge.find('\x11');
    if (start == std::string::npos || end == std::string::npos) return "";
    return edge.substr(start + 2, end - start - 3);
  }
  int alertTones() const {
    int count = 0;
    // Cues of another pitch, length or number of tones are not counted, so a changed alert shows
    // up as a missing one.
    for (const auto& event : console.events())
      if (event.kind == ScriptedConsole::Event::kCue && event.tones.size() == 1 &&
          event.tones[0].frequency == 1500 && event.tones[0].ticks == 2)
        ++count;
    return count;
  }

  // The order of these members matters: here needs the path of current and app the path of root,
  // so the directories must be constructed first.
  TempDir root;
  TempDir current;
  CurrentDirectory here{current.path()};
  Paytable app{machine, root.path().string()};
};

TEST(CommandLineTest, WordsAfterTheProgramNameJoinedWithSingleBlanks) {
  const char* none[] = {"paytable"};
  const char* one[] = {"paytable", "c:\\data\\"};
  const char* several[] = {"paytable", "c:\\my", "data\\ "};
  EXPECT_EQ(commandLineText(1, none), "");
  // With an argument count of 0 there is not even a program name to skip, and the result is still
  // empty.
  EXPECT_EQ(commandLineText(0, none), "");
  EXPECT_EQ(commandLineText(2, one), "c:\\data\\");
  EXPECT_EQ(commandLineText(3, several), "c:\\my data\\ ");
}

TEST(CommandLineTest, DataPathFromTheCommandLine) {
  // Leading blanks go but trailing ones stay, and a carriage return ends the text. Capitals are
  // made from a to z alone: the characters just past z and the bytes above 0x7F come through
  // unchanged.
  struct Case {
    std::string commandLine, dataPath;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"  c:\\data\\", "C:\\DATA\\"},
      {"c:\\data\\  ", "C:\\DATA\\  "},
      {"d:\\x\rtail", "D:\\X"},
      {"az{}`~\xE4\x84", "AZ{}`~\xE4\x84"},
  };
  for (const auto& c : cases) EXPECT_EQ(dataPathFromCommandLine(c.commandLine), c.dataPath);
}

TEST_F(StartUpTest, EmptyCommandLineUsesTheCurrentDirectory) {
  // The four bytes of "tail" are less than a record and must not count as a third table.
  writeFile(current / "QUORBEL.TAX", tableRecord("HEAD") + tableRecord("SINGLE") + "tail");
  writeFile(current / "QUORBEL.CFG", configWithStyle(4));
  // Nine characters from before start-up, which the blank row checked below shows to have been
  // cleared.
  PRINTAT(machine, "left over", 1, 1, 0x1F, 0, -1);
  StartUp(app, "");
  // A drive with no backslash means the current directory on it, so the file name can simply be
  // appended.
  EXPECT_EQ(app.DataPath, "C:");
  EXPECT_TRUE(app.TaxFile.isOpen());
  EXPECT_TRUE(app.ConfigFile.isOpen());
  EXPECT_EQ(app.TableCount, 2);
  // The line is four characters of number and 15 of description: SINGLE and nine zero bytes, kept
  // in the literal by the s suffix.
  EXPECT_EQ(app.TableList[2], " 2  SINGLE\0\0\0\0\0\0\0\0\0"s);
  EXPECT_EQ(app.WindowStyle, 4);
  EXPECT_EQ(console.cues(), 0);
  EXPECT_EQ(rowText(1, 1, 9), "         ");
  int start = 0, end = 0;
  machine.cursorShape(start, end);
  // Bit 5 of the start line is what hides the cursor on PC text displays.
  EXPECT_TRUE(start & 0x20) << "cursor not hidden";
}

TEST_F(StartUpTest, CommandLineIsUpperCasedAndFoundWhateverTheCase) {
  StartUp(app, "c:\\data\\");
  EXPECT_EQ(app.DataPath, "C:\\DATA\\");
  EXPECT_EQ(app.TableCount, 2);
  EXPECT_EQ(app.TableList[1].substr(0, 10), " 1  SINGLE");
  EXPECT_EQ(app.WindowStyle, 2);  // no configuration file: the defaults
  EXPECT_EQ(console.cues(), 0);
}

// Beside data/, a namesake Data/ made before it and after it: the directory as the operator
// typed it is opened, on the command line and in the dialog.
TEST_F(StartUpTest, TheDirectoryAsTypedWinsOverANamesake) {
  // Data and data are different directories on a file system that tells case apart. In byte order
  // 'D' (0x44) comes before 'd' (0x64), so "C:\DATA\", which matches neither exactly, leads to
  // Data.
  writeFile(root / "Data/QUORBEL.TAX", tableRecord("NAMESAKE"));
  writeFile(root / "lower/QUORBEL.TAX", tableRecord("LOWER"));
  writeFile(root / "Lower/QUORBEL.TAX", tableRecord("NAMESAKE"));
  struct Case {
    std::string commandLine, typed, table;
  } cases[] = {
      {"c:\\data\\", "", "SINGLE"},
      {"C:\\Data\\", "", "NAMESAKE"},
      {"C:\\DATA\\", "", "NAMESAKE"},  // no exact match: the first in byte order
      {"c:/lower/", "", "LOWER"},
      {"C:\\NOWHERE\\", "c:\\data\\", "SINGLE"},
      {"C:\\NOWHERE\\", "c:\\lower\\", "LOWER"},
  };
  for (const auto& c : cases) {
    console.addText(c.typed);
    // An Enter queued for a case that shows no dialog would stay unread and answer the dialog of a
    // later case.
    if (!c.typed.empty()) console.addKeys({key::kEnter});
    StartUp(app, c.commandLine);
    EXPECT_EQ(app.TableList[1].substr(4, c.table.size()), c.table) << c.commandLine << c.typed;
  }
}

TEST_F(StartUpTest, DialogAsDrawn) {
  console.addText("c:\\da");
  // The path has no final backslash and none is supplied, so the file looked for is
  // C:\DATAQUORBEL.TAX and the dialog opens.
  EXPECT_THROW(StartUp(app, "C:\\DATA"), ScriptExhausted);  // waiting in the field
  EXPECT_EQ(text(16, 1, 22, 48),
            "                                                \n"
            "   ┌──────────────────────────────────────────┐ \n"
            "   │                                          │ \n"
            "   │  Input data path: c:\\da                  │ \n"
            "   │                                          │ \n"
            "   └─► C:\\DATAQUORBEL.TAX not found ◄─────────┘ \n"
            "                                                \n");
  std::string interior;
  // The inside of the window is the 42 columns from 5 to 46, and the expected text has one
  // attribute for each, separated by blanks.
  for (int column = 5; column <= 46; ++column) interior += column == 5 ? "70" : " 70";
  EXPECT_EQ(attrs(19, 5, 19, 46), interior + "\n");
  EXPECT_EQ(rowText(25), "ESC-Exit" + std::string(72, ' '));
  EXPECT_EQ(alertTones(), 1);
}

TEST_F(StartUpTest, CaptionNamesTheFileTestedIfItFits) {
  // The longest path that still fits has 14 characters, which with 11 for the file name and 10 for
  // " not found" makes a caption of 35. One more character and the caption is left out whole, not
  // shortened.
  struct Case {
    std::string commandLine, caption;
  } cases[] = {
      {"C:\\DATA", "C:\\DATAQUORBEL.TAX not found"},
      {"C:\\DATA\\ ", "C:\\DATA\\ QUORBEL.TAX not found"},
      {"C:\\ABCDEFGHIJ\\", "C:\\ABCDEFGHIJ\\QUORBEL.TAX not found"},  // 14 characters
      {"C:\\ABCDEFGHIJK\\", ""},
  };
  for (const auto& c : cases) {
    // Events add up over the cases, so without this the tone count would include earlier dialogs.
    console.clearEvents();
    EXPECT_THROW(StartUp(app, c.commandLine), ScriptExhausted);
    EXPECT_EQ(caption(), c.caption) << c.commandLine;
    EXPECT_EQ(alertTones(), 1);
  }
}

TEST_F(StartUpTest, EscEndsTheProgramWithNoFileTouched) {
  writeFile(root / "data/quorbel.cfg", configWithStyle(3));
  // Taken after the configuration file is written, so that any difference comes from start-up.
  auto before = listing(root.path()), currentBefore = listing(current.path());
  // The typed path is a good one: if ESC accepted the text as other exit keys do, the files would
  // be opened.
  console.addText("c:\\data\\");
  console.addKeys({key::kEsc});
  EXPECT_TRUE(endsProgram("C:\\NOWHERE\\"));
  EXPECT_EQ(listing(root.path()), before);
  EXPECT_EQ(listing(current.path()), currentBefore);
  EXPECT_FALSE(app.TaxFile.isOpen());
  EXPECT_FALSE(app.ConfigFile.isOpen());
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(row), std::string(80, ' ')) << row;
}

TEST_F(StartUpTest, TypedPathsThatAreNotFoundAskAgain) {
  // A colon is put in after the first character when the second is not one, so "CDATA\" becomes
  // "C:DATA\" and "\DATA\" becomes "\:DATA\". Trailing blanks are dropped and, unlike on the
  // command line, letters keep their case.
  struct Case {
    std::string typed, caption;
  } cases[] = {
      {"CDATA\\", "C:DATA\\QUORBEL.TAX not found"},
      {"\\DATA\\", "\\:DATA\\QUORBEL.TAX not found"},
      {"c:\\nope\\   ", "c:\\nope\\QUORBEL.TAX not found"},
      {"", "QUORBEL.TAX not found"},
  };
  for (const auto& c : cases) {
    console.clearEvents();
    console.addText(c.typed);
    console.addKeys({key::kEnter});
    EXPECT_THROW(StartUp(app, "C:\\NOWHERE\\"), ScriptExhausted);
    EXPECT_EQ(caption(), c.caption) << c.typed;
    // The 20 columns of the input field are empty again, so the refused text does not have to be
    // erased before the next try.
    EXPECT_EQ(rowBytes(19, 24, 43), std::string(20, ' '));
    // One tone is for the path on the command line, the other for the typed one.
    EXPECT_EQ(alertTones(), 2);
  }
}

TEST_F(StartUpTest, TypedPathsThatAreFound) {
  // One table here against two in data/ lets the table count tell which file was opened. A bare
  // drive letter gets its colon and an empty entry becomes "C:", and both lead to the current
  // directory.
  writeFile(current / "QUORBEL.TAX", tableRecord("HERE"));
  struct Case {
    std::string typed, dataPath;
    int tables;
  } cases[] = {
      {"c:\\data\\", "c:\\data\\", 2},
      {"d", "d:", 1},
      {"", "C:", 1},
  };
  for (const auto& c : cases) {
    console.addText(c.typed);
    console.addKeys({key::kEnter});
    StartUp(app, "C:\\NOWHERE\\");
    EXPECT_EQ(app.DataPath, c.dataPath);
    EXPECT_EQ(app.TableCount, c.tables);
    EXPECT_EQ(console.keysLeft(), 0u);
  }
}

// The directory had to be searched for the file's name in other case at the first try; the
// second try must look again rather than trust what the first one read.
TEST_F(StartUpTest, AFilePutInPlaceWhileTheWindowShowsIsFound) {
  std::filesystem::create_directories(root.path() / "new");
  // Queued ahead of the text, this runs when the dialog first wants a key, after the first search
  // has failed and before the second begins.
  console.addAction([&] { writeFile(root / "new/quorbel.tax", tableRecord("NEW")); });
  console.addText("c:\\new\\");
  console.addKeys({key::kEnter});
  StartUp(app, "C:\\NEW\\");
  EXPECT_EQ(app.TableCount, 1);
  EXPECT_EQ(alertTones(), 1);
}

TEST_F(StartUpTest, EveryExitKeyButEscAcceptsTheTypedText) {
  // An empty file is enough: it is found and opened with no tables in it.
  writeFile(current / "QUORBEL.TAX", "");
  // The table is read from 1 up to and including kExitKeyCount. An ESC among these entries would
  // throw ProgramEnd and fail the test.
  for (int code = 1; code <= kExitKeyCount; ++code) {
    console.addKeys({'d', ExitKeyTable[code]});
    StartUp(app, "C:\\NOWHERE\\");
    EXPECT_EQ(app.DataPath, "d:") << "exit key " << code;
    EXPECT_EQ(console.keysLeft(), 0u);
  }
}

TEST_F(StartUpTest, TaxFileThatCannotBeWrittenStopsBeforeTheList) {
  FileCalls calls = systemFileCalls();
  // Any open that asks for write access fails as on a read-only file system, while plain reading
  // still works. A fallback to read-only access would thus succeed, and FAIL below would report
  // it.
  calls.open = [](const char* path, int flags) {
    if ((flags & O_ACCMODE) != O_RDONLY) {
      errno = EROFS;
      return -1;
    }
    return ::open(path, flags);
  };
  app.TaxFile.useCalls(forFile("QUORBEL.TAX", calls));
  try {
    StartUp(app, "C:\\DATA\\");
    FAIL() << "start-up went on";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.what(),
              "cannot open for writing: " + root / "data/quorbel.tax" + ": " + std::strerror(EROFS))
        << "named as the system knows it";
  }
  // The first line is still empty, so the stop came before the list was built.
  EXPECT_EQ(app.TableList[1], "");
  EXPECT_FALSE(app.ConfigFile.isOpen());
}

// A file with a second name elsewhere is refused before the list, saying why: a save through
// one name would leave its journal where a program that opens the other never looks.
TEST_F(StartUpTest, TaxFileWithASecondNameStopsBeforeTheList) {
  // A hard link gives the same file a second name in another directory, which raises its link
  // count to 2.
  ASSERT_EQ(::link((root / "data/quorbel.tax").c_str(), (root / "SECOND.TAX").c_str()), 0);
  try {
    StartUp(app, "C:\\DATA\\");
    FAIL() << "start-up went on";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.what(), "cannot open for writing: " + root / "data/quorbel.tax" +
                                ": it has 2 names (hard links), and only a file of one name is "
                                "written");
  }
  EXPECT_EQ(app.TableList[1], "");
}

// A file that cannot be written, and a writable file in a directory where its journal cannot
// be made: start-up stops before the list, naming the file or the directory as the system
// knows them. Permission bits do not stop root, so as root the start-up runs in a child that
// has become an ordinary user.
TEST_F(StartUpTest, ReadOnlyTaxFileOrDirectoryStops) {
  namespace fs = std::filesystem;
  // The execute bits let a user pass through the directory to the file; without a write bit no new
  // file, and so no journal, can be made in it.
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read |
                             fs::perms::others_read | fs::perms::owner_exec |
                             fs::perms::group_exec | fs::perms::others_exec;
  for (const bool fileReadOnly : {true, false}) {
    const std::string expected =
        fileReadOnly
            ? "cannot open for writing: " + root / "data/quorbel.tax" + ": " + std::strerror(EACCES)
            : "cannot make the journal in: " + root / "data" + ": " + std::strerror(EACCES);
    // The file's mode is set while the directory is still open to all, and in each round just one
    // of the two is read-only, so the message shows which was the obstacle.
    fs::permissions(root / "data/quorbel.tax",
                    fileReadOnly
                        ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
                        : fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                             fs::perms::others_exec));
    fs::permissions(root / "data", fileReadOnly ? fs::perms::all : readOnly);
    // The result is returned rather than checked here, because a failed expectation inside the
    // child would not reach the parent's test report.
    auto startUp = [&]() -> bool {
      try {
        StartUp(app, "C:\\DATA\\");
      } catch (const SystemError& error) {
        return error.what() == expected;
      }
      return false;
    };
    if (::geteuid() != 0) {
      EXPECT_TRUE(startUp()) << expected;
      continue;
    }
    // The child gives up root, so it needs these bits to get through the temporary directory to
    // data/.
    fs::permissions(root.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      constexpr uid_t kNobody = 65534;
      // The group has to change first, since a process that is no longer root may not change it.
      // The child leaves with _exit, which skips destructors and so leaves the fixture's
      // directories to the parent.
      bool ok = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && startUp();
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "start-up did not stop with: " << expected;
  }
  // Write access is restored so that an ordinary user can remove the directory's contents
  // afterwards.
  fs::permissions(root / "data", fs::perms::all);
}

TEST_F(StartUpTest, FailedReadOfTheTaxFileStops) {
  // The open itself succeeds and the reads fail. The configuration file must still be closed,
  // which shows that the table file is read before it is opened.
  app.TaxFile.useCalls(forFile("QUORBEL.TAX", failingReads(EIO)));
  EXPECT_THROW(StartUp(app, "C:\\DATA\\"), SystemError);
  EXPECT_FALSE(app.ConfigFile.isOpen());
}

}  // namespace
