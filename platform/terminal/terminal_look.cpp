/*
 * Turns PC text-screen state into what a terminal can draw, keeping no state between calls. A
 * cell's character goes through code page 437 and its attribute byte becomes either ANSI colours
 * or, on monochrome, bold, underline and reverse. The rest places the screen, or words the notice
 * for when it does not fit.
 */
#include "platform/terminal/terminal_look.h"

#include <algorithm>

#include "platform/pc/machine.h"
#include "platform/text/cp437.h"

namespace {

// Red and blue sit in opposite bits, so this swaps bits 0 and 2: 3 becomes 6, and 5 stays 5.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC 1 blue is ANSI 4, 4 red ANSI 1...

CellLook monochromeLook(char32_t glyph, std::uint8_t attribute) {
  CellLook look;
  if ((attribute & 0x77) == 0) return look;  // 0x00, 0x08, 0x80, 0x88 show nothing
  const int foreground = attribute & 7, background = (attribute >> 4) & 7;
  look.glyph = glyph;
  look.reverse = background == 7 && foreground == 0;
  look.underline = background == 0 && foreground == 1;
  look.bold = attribute & 0x08;
  look.blink = attribute & 0x80;
  return look;
}

}  // namespace

int ansiColour(int pcColour) { return kAnsiOf[pcColour & 7] + (pcColour & 8); }

CellLook cellLook(std::uint8_t character, std::uint8_t attribute, Palette palette) {
  const char32_t glyph = cp437::toUnicode(character);
  if (palette == Palette::kMonochrome) return monochromeLook(glyph, attribute);
  CellLook look;
  look.glyph = glyph;
  const bool bright = attribute & 0x08;
  look.foreground = kAnsiOf[attribute & 7];
  // Bright red, 0x0C, becomes colour 9 here; with eight colours it stays 1 and bold marks it.
  if (bright && palette == Palette::kSixteen) look.foreground += 8;
  look.bold = bright && palette == Palette::kEight;
  look.background = kAnsiOf[(attribute >> 4) & 7];
  look.blink = attribute & 0x80;
  return look;
}

CursorLook cursorLook(int start, int end, bool monochrome) {
  const int cellHeight = monochrome ? 14 : 8;
  // Tested before the mask below, which would drop this bit.
  if (start & 0x20) return CursorLook::kHidden;
  start &= 0x1F;
  end &= 0x1F;
  if (start > end || start >= cellHeight) return CursorLook::kHidden;
  const int lines = std::min(end, cellHeight - 1) - start + 1;
  return lines <= 2 ? CursorLook::kUnderline : CursorLook::kBlock;
}

ScreenPlace placeScreen(int rows, int columns) {
  if (rows < kScreenRows - 1 || columns < kScreenColumns) return {};
  // The -1 is spelled out because (24 - 25) / 2 rounds to 0.
  return {rows < kScreenRows ? -1 : (rows - kScreenRows) / 2, (columns - kScreenColumns) / 2, true};
}

bool topRowBlank(const std::uint8_t* cells) {
  for (int column = 0; column < kScreenColumns; ++column) {
    const std::uint8_t character = cells[column * 2], attribute = cells[column * 2 + 1];
    if (cp437::toUnicode(character) != U' ' || (attribute != 0x07 && attribute != 0x00))
      return false;
  }
  return true;
}

std::string sizeNotice(int rows, int columns) {
  const std::string size = std::to_string(columns) + " x " + std::to_string(rows);
  std::string text = "paytable needs 80 columns and 25 rows; the terminal has " + size;
  // A narrow terminal still gets both sizes.
  if (static_cast<int>(text.size()) > columns) text = "needs 80 x 25, has " + size;
  // The clamp keeps a negative width from becoming a huge unsigned size.
  if (static_cast<int>(text.size()) > columns) text.resize(std::max(columns, 0));
  return text;
}
