/*
 * Checks FEXISTS, which answers -1 for a regular file and 0 for a directory, a device or a missing
 * name, and CURDRIVE, which puts C in place of a string's first character. The files lie in a
 * temporary directory that the fixture passes as the root of the drive.
 */
#include "platform/files/fexists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/files/curdrive.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::string_literals;

int openHandles() {
  auto entries = std::filesystem::directory_iterator("/proc/self/fd");
  // The iterator's own handle is counted too, so only the difference between two counts means
  // something.
  return static_cast<int>(std::distance(begin(entries), end(entries)));
}

class FexistsTest : public ::testing::Test {
 protected:
  int test(const std::string& name, const std::string& driveRoot) {
    // Neither of the two answers, so a call that leaves result alone is noticed.
    int result = 99;
    FEXISTS(name, result, driveRoot);
    return result;
  }
  int test(const std::string& name) { return test(name, root.path().string()); }

  TempDir root;
};

TEST_F(FexistsTest, OnlyARegularFileExists) {
  writeFile(root / "data/quorbel.tax", "x");
  ASSERT_EQ(::mkfifo((root / "data/fifo").c_str(), 0600), 0);
  struct Case {
    std::string name;
    int expected;
  } cases[] = {
      {"C:\\DATA\\QUORBEL.TAX", -1},
      {"c:/data/quorbel.tax", -1},
      {"C:\\DATA\\QUORBEL.CFG", 0},
      {"C:\\MISSING\\QUORBEL.TAX", 0},
      {"C:\\DATA", 0},
      {"C:\\DATA\\FIFO", 0},  // and does not block
      {"", 0},
      {"\0C:\\DATA\\QUORBEL.TAX"s, 0},
      {"C:\\DATA\\QUORBEL.TAX\0junk"s, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(test(c.name), c.expected) << c.name;
}

// With / as the root the name leads to /dev/null, which is there but is no regular file.
TEST_F(FexistsTest, DeviceGivesZero) { EXPECT_EQ(test("C:\\DEV\\NULL", "/"), 0); }

TEST_F(FexistsTest, CodeZeroInTheFifthPlaceEndsTheName) {
  writeFile(root / "ABCD", "");
  CurrentDirectory here(root.path());
  // The s suffix keeps the bytes after the zero in the name; a plain literal would end there and
  // test nothing.
  EXPECT_EQ(test("ABCD\0EFG"s), -1);
  EXPECT_EQ(test("ABCDEFG"), 0);
}

// A data directory's path on this platform often passes 79 characters: the whole name counts.
TEST_F(FexistsTest, NamesLongerThan79CharactersAreTestedWhole) {
  std::string found = "C:\\" + std::string(70, 'F') + "\\";
  std::string cut = "C:\\" + std::string(70, 'C') + "\\";
  writeFile(root / (std::string(70, 'f') + "/quorbel.tax"), "");
  writeFile(root / (std::string(70, 'c') + "/quorb"), "");  // the first 79 characters
  // 3 + 70 + 1 + 5 = 79: a name cut at that length would find quorb and give -1.
  ASSERT_EQ((cut + "QUORB").size(), 79u);
  EXPECT_EQ(test(found + "QUORBEL.TAX"), -1);
  EXPECT_EQ(test(cut + "QUORBEL.TAX"), 0);
}

TEST_F(FexistsTest, LeavesNoHandleOpen) {
  writeFile(root / "QUORBEL.TAX", "");
  int before = openHandles();
  EXPECT_EQ(test("C:\\QUORBEL.TAX"), -1);
  EXPECT_EQ(openHandles(), before);
}

TEST(CurdriveTest, ReplacesOnlyTheFirstCharacter) {
  std::string text = "x:";
  CURDRIVE(text);
  EXPECT_EQ(text, "C:");
  std::string longer = "abc";
  CURDRIVE(longer);
  EXPECT_EQ(longer, "Cbc");
  std::string empty;
  CURDRIVE(empty);
  EXPECT_EQ(empty, "");
}

}  // namespace
