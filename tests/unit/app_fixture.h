/*
 * Builds a Paytable on the inherited machine with fixed window style and colours, so tests start
 * from a known state.
 */
#pragma once
// The application's state on the scripted console, with a readable colour scheme.
#include <vector>

#include "app/paytable.h"
#include "screen/splitclr.h"
#include "screen_fixture.h"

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
    // Keeps the role's foreground and background in step with its attribute.
    SPLITCLR(attribute, role.foreground, role.background);
  }
  // Blanks clear any longer earlier text; the new text must fit the field.
  void setDescription(std::string_view text) {
    app.CurrentRecord.Description.fill(' ');
    std::copy(text.begin(), text.end(), app.CurrentRecord.Description.begin());
  }
  static std::vector<KeyCode> repeat(KeyCode key, int times) {
    return std::vector<KeyCode>(times, key);
  }
};
