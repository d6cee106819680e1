/*
 * Emulates a PC's text screen, cursors, keyboard and tones on top of a Console. Screen output
 * changes only the memory and positions held here; the console sees it when present runs, which
 * the key methods call before they wait. Each page has its own cursor, apart from the output
 * position that writeText uses, and clearScreen sends both home on page 0. consoleInput and inkey
 * share pendingScan_, the second half of a key that has no character code.
 */
#include "platform/pc/machine.h"

#include <algorithm>
#include <vector>

Machine::Machine(Console& console, bool monochrome) : console_(console), monochrome_(monochrome) {
  // Each cell is a character byte followed by its attribute. On monochrome this covers the first
  // page alone.
  for (int i = 0; i < textMemoryBytes(); i += 2) {
    memory_[i] = ' ';
    memory_[i + 1] = 0x07;
  }
}

std::uint8_t Machine::readStatusRegister() {
  // Flipping the bit on each read lets a loop that waits for either state end by its second read.
  status_ ^= 1;
  return status_;
}

std::uint8_t* Machine::pageCells(int page) {
  // Monochrome has one page, so a request for another lands on page 0, as does a number out of
  // range.
  if (monochrome_ || page < 0 || page >= kColourPages) page = 0;
  return memory_.data() + page * kPageBytes;
}

void Machine::cursorPosition(int page, int& row, int& column) const {
  if (page < 0 || page >= kColourPages) page = 0;
  row = cursorRow_[page];
  column = cursorColumn_[page];
}

void Machine::cursorShape(int& start, int& end) const {
  start = cursorStart_;
  end = cursorEnd_;
}

void Machine::setCursorShape(int start, int end) {
  cursorStart_ = start & 0xFF;
  cursorEnd_ = end & 0xFF;
}

void Machine::setCursorPosition(int page, int row, int column) {
  if (page < 0 || page >= kColourPages) page = 0;
  cursorRow_[page] = std::clamp(row, 0, kScreenRows - 1);
  // The column may be 80, one past the last cell, while the row must be on the screen.
  cursorColumn_[page] = std::clamp(column, 0, kScreenColumns);
}

void Machine::clearWindow(int top, int left, int bottom, int right, std::uint8_t attribute) {
  std::uint8_t* cells = pageCells(0);
  // Both bounds are inclusive and cut to the screen; a window whose top is below its bottom clears
  // nothing.
  for (int r = std::max(top, 0); r <= std::min(bottom, kScreenRows - 1); ++r) {
    for (int c = std::max(left, 0); c <= std::min(right, kScreenColumns - 1); ++c) {
      cells[(r * kScreenColumns + c) * 2] = ' ';
      cells[(r * kScreenColumns + c) * 2 + 1] = attribute;
    }
  }
}

void Machine::teletype(std::uint8_t character, int page) {
  if (character == 7) {
    console_.bell();
    return;
  }
  teletypeGlyph(character, page);
}

void Machine::teletypeGlyph(std::uint8_t character, int page) {
  if (monochrome_ || page < 0 || page >= kColourPages) page = 0;
  int& row = cursorRow_[page];
  int& column = cursorColumn_[page];
  // Only the character byte is written; the cell keeps its attribute.
  if (column < kScreenColumns) pageCells(page)[(row * kScreenColumns + column) * 2] = character;
  if (++column >= kScreenColumns) {
    column = 0;
    // On the last row the cursor goes back to column 0 of the same row; nothing scrolls.
    row = std::min(row + 1, kScreenRows - 1);
  }
}

void Machine::setColour(int foreground, int background) {
  int attribute = (background & 7) * 16 + (foreground & 15);
  // The background keeps 3 bits, as bit 7 of an attribute means blinking. Foreground 20 on
  // background 1 gives 16 + 4 = 0x14, and with the blink bit 0x94.
  if (foreground >= 16) attribute |= 0x80;
  currentAttribute_ = static_cast<std::uint8_t>(attribute);
}

void Machine::setOutputPosition(int row, int column) {
  // Callers count from 1, the cell arithmetic from 0.
  outputRow_ = row - 1;
  outputColumn_ = column - 1;
}

void Machine::writeText(std::string_view text) {
  std::uint8_t* cells = pageCells(0);
  for (char ch : text) {
    int index = outputRow_ * kScreenColumns + outputColumn_;
    // Text past the last cell is dropped, though the position still moves on; a new
    // setOutputPosition or clearScreen brings it back.
    if (index >= 0 && index < kScreenCells) {
      cells[index * 2] = static_cast<std::uint8_t>(ch);
      cells[index * 2 + 1] = currentAttribute_;
    }
    if (++outputColumn_ >= kScreenColumns) {
      outputColumn_ = 0;
      ++outputRow_;
    }
  }
}

void Machine::clearScreen() {
  clearWindow(0, 0, kScreenRows - 1, kScreenColumns - 1, currentAttribute_);
  outputRow_ = outputColumn_ = 0;
  setCursorPosition(0, 0, 0);
}

// Bit 5 of the start line switches the cursor off; the other bits keep its shape.
void Machine::hideCursor() { setCursorShape(cursorStart_ | 0x20, cursorEnd_); }

KeyCode Machine::nextKey() {
  present();
  return console_.readKey();
}

int Machine::consoleInput() {
  if (pendingScan_ >= 0) {
    int scan = pendingScan_;
    pendingScan_ = -1;
    return scan;
  }
  KeyCode key = nextKey();
  if (key < 0) {
    // F1 is -59: this call gives 0 and the next gives 59 without waiting for a key.
    pendingScan_ = -key & 0xFF;
    return 0;
  }
  return key & 0xFF;
}

std::string Machine::inkey() {
  if (pendingScan_ >= 0) {
    // If consoleInput has already handed out the 0, the key is put together again here, so the
    // caller still gets both characters.
    std::string text{'\0', static_cast<char>(pendingScan_)};
    pendingScan_ = -1;
    return text;
  }
  KeyCode key = nextKey();
  // The braces build a text of two characters, so the leading 0 counts: F1 gives 0 and 59.
  if (key < 0) return std::string{'\0', static_cast<char>(-key & 0xFF)};
  return std::string(1, static_cast<char>(key & 0xFF));
}

std::optional<KeyCode> Machine::keyWithin(int timeoutMs) {
  present();
  return console_.readKeyWithin(timeoutMs);
}

void Machine::sound(std::initializer_list<Tone> tones) {
  std::vector<Tone> audible;
  // Silent tones are left out, and the rest go to the console in one call, in their order.
  for (const Tone& t : tones)
    if (t.frequency > 0 && t.ticks > 0) audible.push_back(t);
  if (!audible.empty()) console_.cue(audible);
}

void Machine::present() {
  VideoFrame frame;
  // The frame points into the live memory and holds no copy, so later output changes what it
  // shows.
  frame.cells = memory_.data();
  frame.cursorRow = cursorRow_[0];
  frame.cursorColumn = cursorColumn_[0];
  frame.cursorStart = cursorStart_;
  frame.cursorEnd = cursorEnd_;
  frame.monochrome = monochrome_;
  console_.present(frame);
}
