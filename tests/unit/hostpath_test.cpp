#include "platform/files/hostpath.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

class HostPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(root / "data/quorbel.tax", "");
    writeFile(root / "case/TAX", "");
    writeFile(root / "case/Tax", "");
    writeFile(root / "case/tax", "");
  }
  TempDir root;
  std::string rootText = root.path().string();
};

struct Case {
  const char* name;
  const char* expected;  // "~" stands for the drive root
};

std::string expand(const std::string& text, const std::string& root) {
  return text.starts_with("~") ? root + text.substr(1) : text;
}

TEST_F(HostPathTest, MapsPackageNamesOntoTheTree) {
  const Case cases[] = {
      {"C:\\DATA\\QUORBEL.TAX", "~/data/quorbel.tax"},
      {"z:/Data/Quorbel.Tax", "~/data/quorbel.tax"},
      {"c:\\data/QUORBEL.TAX", "~/data/quorbel.tax"},
      {"\\DATA\\\\QUORBEL.TAX", "~/data/quorbel.tax"},
      {"C:\\", "~/"},
      // A missing component is kept as written, and so is everything below it.
      {"C:\\NOPE\\QUORBEL.TAX", "~/NOPE/QUORBEL.TAX"},
      {"C:\\DATA\\ QUORBEL.TAX", "~/data/ QUORBEL.TAX"},
      // Exact match first, otherwise the first match in byte order.
      {"C:\\CASE\\Tax", "~/case/Tax"},
      {"C:\\CASE\\tAx", "~/case/TAX"},
      {"C:\\CASE\\tax", "~/case/tax"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hostPath(c.name, rootText), expand(c.expected, rootText)) << c.name;
}

struct SpellingCase {
  const char* name;
  const char* typed;
  const char* expected;  // below the drive root
};

// Namesakes that differ only in case: Data, DATA and data, made in either order.
class Spellings : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const char* dirs[] = {"Data", "data"};
    if (GetParam()) std::swap(dirs[0], dirs[1]);
    for (const char* dir : dirs) writeFile(root / (std::string(dir) + "/QUORBEL.TAX"), "");
    writeFile(root / "Data/Quorbel.Tax", "");
    writeFile(root / "mixed/Quorbel.Tax", "");
  }
  TempDir root;
};

TEST_P(Spellings, TheOperatorsSpellingWinsThenTheNameThenByteOrder) {
  const SpellingCase cases[] = {
      {"C:\\DATA\\QUORBEL.TAX", "c:\\data\\QUORBEL.TAX", "data/QUORBEL.TAX"},
      {"/DATA/QUORBEL.TAX", "/Data/QUORBEL.TAX", "Data/QUORBEL.TAX"},
      {"/DATA/QUORBEL.TAX", "/Data/quorbel.tax", "Data/QUORBEL.TAX"},  // no such spelling
      {"/DATA/QUORBEL.TAX", "/dAtA/QUORBEL.TAX", "Data/QUORBEL.TAX"},
      {"/DATA/QUORBEL.TAX", "/DATA/QUORBEL.TAX", "Data/QUORBEL.TAX"},
      {"/DATA/QUORBEL.TAX", "/other/QUORBEL.TAX", "Data/QUORBEL.TAX"},  // not the name: unused
      {"/MIXED/QUORBEL.TAX", "/mixed/QUORBEL.TAX", "mixed/Quorbel.Tax"},
      {"/DATA/QUORBEL.TAX", "/Data/Quorbel.Tax", "Data/Quorbel.Tax"},
  };
  for (const SpellingCase& c : cases)
    EXPECT_EQ(hostPath(c.name, root.path().string(), c.typed), root / c.expected) << c.typed;
  EXPECT_EQ(hostPath("/DATA/QUORBEL.TAX", root.path().string()), root / "Data/QUORBEL.TAX");
}

INSTANTIATE_TEST_SUITE_P(CreationOrder, Spellings, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LowerFirst" : "UpperFirst"; });

TEST_F(HostPathTest, DriveWithoutRootIsTheCurrentDirectory) {
  CurrentDirectory here(root.path());
  const Case cases[] = {
      {"C:", "."},
      {"C:QUORBEL.TAX", "QUORBEL.TAX"},
      {"C:DATA\\QUORBEL.TAX", "data/quorbel.tax"},
      {"data\\QUORBEL.TAX", "data/quorbel.tax"},
  };
  for (const Case& c : cases) EXPECT_EQ(hostPath(c.name, rootText), c.expected) << c.name;
}

TEST_F(HostPathTest, CodeZeroEndsTheName) {
  using namespace std::string_literals;
  EXPECT_EQ(hostPath("C:\\DATA\0\\QUORBEL.TAX"s, rootText), rootText + "/data");
}

TEST_F(HostPathTest, LongNamesAreNotCut) {
  std::string name = "C:";
  std::string expected = rootText;
  for (int i = 0; i < 12; ++i) {
    name += "\\DIRECTORY" + std::to_string(i);
    expected += "/directory" + std::to_string(i);
  }
  writeFile(expected + "/quorbel.tax", "");
  ASSERT_GT(name.size(), 100u);
  EXPECT_EQ(hostPath(name + "\\QUORBEL.TAX", rootText), expected + "/quorbel.tax");
}

}  // namespace

namespace {

// A listing kept in the cache is the directory as it was when first read: a file that appears
// afterwards in other case is not seen through it, and is seen by a lookup without the cache.
TEST_F(HostPathTest, ListingsAreReadOnceWhileTheCacheIsKept) {
  DirectoryCache listings;
  const std::string tax =
      hostPath("C:\\DATA\\QUORBEL.TAX", rootText, "C:\\DATA\\QUORBEL.TAX", &listings);
  EXPECT_EQ(tax, rootText + "/data/quorbel.tax");
  writeFile(root / "data/quorbel.cfg", "");
  EXPECT_EQ(hostPath("C:\\DATA\\QUORBEL.CFG", rootText, "C:\\DATA\\QUORBEL.CFG", &listings),
            rootText + "/data/QUORBEL.CFG");
  EXPECT_EQ(hostPath("C:\\DATA\\QUORBEL.CFG", rootText), rootText + "/data/quorbel.cfg");
  listings.clear();
  EXPECT_EQ(hostPath("C:\\DATA\\QUORBEL.CFG", rootText, "C:\\DATA\\QUORBEL.CFG", &listings),
            rootText + "/data/quorbel.cfg");
}

}  // namespace
