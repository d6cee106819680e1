#pragma once
// The screen of an emulated terminal fed with a program's output: what the operator sees after
// each frame, which cells the output touched, and the fewest bytes that could have made one
// frame out of the one before.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

struct ScreenCell {
  char32_t glyph = U' ';
  int foreground = -1;  // palette index; -1 the terminal's default
  int background = -1;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;

  bool isBlank() const { return glyph == U' '; }
  // What the eye can tell apart: a blank has no foreground.
  bool looksLike(const ScreenCell& other) const;
};

struct ScreenFrame {
  int rows = 0;
  int columns = 0;
  std::vector<ScreenCell> cells;
  int cursorRow = 0;
  int cursorColumn = 0;
  bool cursorVisible = true;
  int cursorShape = 0;  // as the terminal keeps it

  const ScreenCell& at(int row, int column) const { return cells[row * columns + column]; }
};

// The cost of one frame change.
struct FrameChange {
  std::size_t changedCells = 0;
  std::size_t floorBytes = 0;  // one cursor address per run of changed cells, the glyphs' UTF-8
                               // bytes, one colour change per colour run, cursor and bells
};

// For every run of changed cells, one cursor address, the UTF-8 bytes of the glyphs and one
// colour change per colour run; then the cursor where the frame leaves it, its shape, and bells.
FrameChange frameChange(const ScreenFrame& before, const ScreenFrame& after, int bells);

class TerminalScreen {
 public:
  TerminalScreen(int rows, int columns);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  void feed(std::string_view bytes);
  ScreenFrame frame() const;

  // Distinct cells written, erased or moved, and bells rung, since the last call.
  struct Activity {
    std::size_t touchedCells = 0;
    int bells = 0;
  };
  Activity takeActivity();

 private:
  std::unique_ptr<struct TerminalScreenState> state_;
};
