/*
 * Checks how the window style and the colours are taken from QUORBEL.CFG. A test puts a file, or
 * none, into a temporary directory that stands for the drive's root, runs loadConfiguration on the
 * fixture's application object and compares the style and four colour roles with those expected.
 * Short, missing, oddly filled, differently cased and unreadable files are covered, down to a read
 * that fails after the open.
 */
#include "app/config.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "file_faults.h"
#include "platform/files/system_error.h"
#include "platform/pc/machine.h"
#include "tests/support/builders.h"
#include "tests/support/scripted_console.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::string_literals;

// The length decides what the record still holds: cut to 170 bytes, it gives the style and no
// colours.
std::string configRecord(int style, std::array<int, 6> colours, char fill = '\0',
                         int length = kConfigBytes) {
  return configFile({style, colours}, fill, length);
}

struct Loaded {
  int style;
  ColourRole form, label, list, prompt;
};

bool operator==(const ColourRole& a, const ColourRole& b) {
  return a.attribute == b.attribute && a.foreground == b.foreground && a.background == b.background;
}
bool operator==(const Loaded& a, const Loaded& b) {
  return a.style == b.style && a.form == b.form && a.label == b.label && a.list == b.list &&
         a.prompt == b.prompt;
}
std::ostream& operator<<(std::ostream& out, const ColourRole& c) {
  return out << "{" << c.attribute << " " << c.foreground << "/" << c.background << "}";
}
std::ostream& operator<<(std::ostream& out, const Loaded& l) {
  return out << "style " << l.style << " " << l.form << l.label << l.list << l.prompt;
}

class ConfigTest : public ::testing::Test {
 protected:
  Loaded load(const std::string& contents, const std::string& fileName = "QUORBEL.CFG") {
    // The directory is made in lower case while DataPath says DATA, so these loads also depend on
    // the search that ignores case.
    writeFile(dir / ("data/" + fileName), contents);
    return load();
  }
  Loaded load() {
    app.DataPath = "C:\\DATA\\";
    loadConfiguration(app);
    return {app.WindowStyle, app.FormColour(), app.LabelColour(), app.ListColour(),
            app.PromptColour()};
  }

  TempDir dir;
  ScriptedConsole console;
  Machine machine{console, false};
  Paytable app{machine, dir.path().string()};
};

TEST_F(ConfigTest, TakesStyleAndColoursFromRecordOne) {
  // The low four bits are the foreground, the next three the background, and bit 7 adds 16 to the
  // foreground: 0x9E gives 14 + 16 = 30 on 1. Higher bits stay in the attribute but not in the
  // colours: 0x1FF gives 31 on 7.
  struct Case {
    const char* what;
    std::string contents;
    Loaded expected;
  } cases[] = {
      {"package colours",
       configRecord(2, {0x1F, 0x1E, 0x70, 0x30, 0x4F, 0x07}),
       {2, {0x1F, 15, 1}, {0x1E, 14, 1}, {0x70, 0, 7}, {0x4F, 15, 4}}},
      {"blinking colour 1",
       configRecord(1, {0x9E, 0x1E, 0x70, 0, 0x4F, 0}),
       {1, {0x9E, 30, 1}, {0x1E, 14, 1}, {0x70, 0, 7}, {0x4F, 15, 4}}},
      {"170 bytes: style only",
       configRecord(3, {0x1F, 0x1E, 0x70, 0, 0x4F, 0}, '\0', 170),
       {3, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"empty file", "", {0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"words as read",
       configRecord(-1, {0x1FF, 0x1E, 0x70, 0, 0x4F, 0}),
       {-1, {0x1FF, 31, 7}, {0x1E, 14, 1}, {0x70, 0, 7}, {0x4F, 15, 4}}},
  };
  // The cases share one application object, so the zeros expected of the short and empty files
  // also show that no colour of an earlier case lingers.
  for (const auto& c : cases) EXPECT_EQ(load(c.contents), c.expected) << c.what;
}

TEST_F(ConfigTest, OtherBytesAndColoursFourAndSixChangeNothing) {
  Loaded plain = load(configRecord(2, {0x1F, 0x1E, 0x70, 0, 0x4F, 0}));
  app.ConfigFile.close();
  Loaded busy = load(configRecord(2, {0x1F, 0x1E, 0x70, 0x5A, 0x4F, 0xA5}, '\xC3', 400));
  EXPECT_EQ(busy, plain);
}

TEST_F(ConfigTest, MissingFileGivesTheDefaults) {
  std::filesystem::create_directories(dir / "data");
  Loaded expected{2, {0x1F, 15, 1}, {0x1E, 14, 1}, {0x70, 0, 7}, {0x4F, 15, 4}};
  EXPECT_EQ(load(), expected);
  // Colours four and six reach none of the compared roles, so their defaults are looked at
  // directly.
  EXPECT_EQ(app.Colours[3].attribute, 0x07);
  EXPECT_EQ(app.Colours[5].attribute, 0x07);
  EXPECT_FALSE(app.ConfigFile.isOpen());
  EXPECT_FALSE(std::filesystem::exists(dir / "data/QUORBEL.CFG"));
}

TEST_F(ConfigTest, IsFoundWhateverTheCaseOfItsName) {
  // Style 4 differs from the default of 2, so it can only come from the file.
  EXPECT_EQ(load(configRecord(4, {1, 2, 3, 4, 5, 6}), "quorbel.cfg").style, 4);
  EXPECT_TRUE(app.ConfigFile.isOpen());
}

TEST_F(ConfigTest, UnreadableFileStops) {
  // A directory under the file's name exists but cannot be opened as a file, which must not pass
  // for a missing one and give the defaults.
  std::filesystem::create_directories(dir / "data/QUORBEL.CFG");
  try {
    load();
    FAIL() << "no error";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.what(),
              "cannot open: " + dir / "data/QUORBEL.CFG" + ": " + std::strerror(EISDIR));
  }
}

TEST_F(ConfigTest, FailedReadStops) {
  writeFile(dir / "data/QUORBEL.CFG", configRecord(2, {}));
  // Set before the load, so the file opens normally and its first read fails.
  app.ConfigFile.useCalls(failingReads(EIO));
  EXPECT_THROW(load(), SystemError);
}

}  // namespace
