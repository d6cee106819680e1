#pragma once
// The application's state on the scripted console, with a readable colour scheme.
#include <array>
#include <string>
#include <vector>

#include "app/entryform.h"
#include "app/paytable.h"
#include "screen/splitclr.h"
#include "tests/support/builders.h"
#include "tests/support/screen_fixture.h"

class AppTest : public ScreenTest {
 protected:
  Paytable app{machine};

  AppTest() {
    app.WindowStyle = 2;
    const int colours[6] = {0x1F, 0x1E, 0x70, 0x30, 0x4F, 0x07};
    for (int i = 0; i < 6; ++i) setColour(i, colours[i]);
  }
  void setColour(int index, int attribute) {
    ColourRole& role = app.Colours[index];
    role.attribute = attribute;
    SPLITCLR(attribute, role.foreground, role.background);
  }
  void setDescription(std::string_view text) {
    app.CurrentRecord.Description = descriptionOf(text);
  }
  // Where rows 1 to 24 differ from a fresh drawing of the form with the same table, but for
  // the cells of the field being edited; "" when nowhere.
  std::string differencesFromAFreshForm(std::array<int, 3> skipped) const {
    ScriptedConsole freshConsole;
    Machine fresh{freshConsole, false};
    Paytable drawn{fresh};
    drawn.WindowStyle = app.WindowStyle;
    drawn.Colours = app.Colours;
    drawn.TableNumber = app.TableNumber;
    drawn.CurrentRecord = app.CurrentRecord;
    DrawEntryForm(drawn);
    ShowTaxTable(drawn);
    const auto [skipRow, skipColumn, skipWidth] = skipped;
    std::string out;
    for (int row = 1; row <= 24; ++row) {
      for (int column = 1; column <= 80; ++column) {
        if (row == skipRow && column >= skipColumn && column < skipColumn + skipWidth) continue;
        const int at = ((row - 1) * 80 + column - 1) * 2;
        if (fresh.textMemory()[at] == charAt(row, column) &&
            fresh.textMemory()[at + 1] == attrAt(row, column))
          continue;
        out += " (" + std::to_string(row) + "," + std::to_string(column) + ")";
      }
    }
    return out;
  }
  static std::vector<KeyCode> repeat(KeyCode key, int times) {
    return std::vector<KeyCode>(times, key);
  }
};
