#pragma once
// How the terminal console shows the PC screen: a cell's glyph and colours, the cursor, and
// where the 80 x 25 screen goes. Pure, so it can be checked without a terminal.
#include <cstdint>
#include <string>

// What the terminal can show. Monochrome follows the monochrome adapter's attributes.
enum class Palette { kMonochrome, kEight, kSixteen };

struct CellLook {
  char32_t glyph = U' ';
  int foreground = 0;  // ANSI colour numbers; 0 on monochrome
  int background = 0;
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;
};
CellLook cellLook(std::uint8_t character, std::uint8_t attribute, Palette palette);

// The ANSI colour of a PC colour number 0 to 15.
int ansiColour(int pcColour);

enum class CursorLook { kHidden, kUnderline, kBlock };
// The cursor of scan lines start to end, in a cell of 8 lines (colour) or 14 (monochrome).
CursorLook cursorLook(int start, int end, bool monochrome);

// Where the screen's top left cell goes in a terminal of rows x columns. One row short, top is
// -1: row 1 is left off, which is only right while it is blank (topRowBlank).
struct ScreenPlace {
  int top = 0;
  int left = 0;
  bool fits = false;
};
ScreenPlace placeScreen(int rows, int columns);

// True when every cell of the screen's first row (2000 cells of character and attribute) is a
// blank in light grey or in black on black.
bool topRowBlank(const std::uint8_t* cells);

// The one line shown instead of the screen while the terminal is too small; never wider
// than the terminal.
std::string sizeNotice(int rows, int columns);
