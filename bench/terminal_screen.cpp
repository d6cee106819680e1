/*
 * Runs a program's output through libvterm and reduces the result to figures. Bytes given to feed
 * reach the emulator, whose callbacks note touched cells, bells and cursor properties in a
 * TerminalScreenState; frame copies out what is visible, and takeActivity hands over the notes and
 * clears them. frameChange works on two such frames alone and adds up the bytes a plain redraw of
 * the differences would take.
 */
#include "bench/terminal_screen.h"

#include <vterm.h>

#include <string>

#include "platform/text/utf8.h"

namespace {

std::size_t digits(int value) { return std::to_string(value).size(); }

// ESC [ row ; column H
std::size_t cursorAddressBytes(int row, int column) {
  return 4 + digits(row + 1) + digits(column + 1);
}

// Gives the shortest usual form for a colour. With the foreground bases, -1 gives 39, colour 1
// gives 31, colour 9 gives 91 and colour 200 gives 38;5;200.
std::string colourParameter(int colour, int base, int brightBase, int defaultValue) {
  if (colour < 0) return std::to_string(defaultValue);
  if (colour < 8) return std::to_string(base + colour);
  if (colour < 16) return std::to_string(brightBase + colour - 8);
  return std::to_string(base + 8) + ";5;" + std::to_string(colour);
}

// ESC [ foreground ; background [; attributes] m
std::size_t colourChangeBytes(const ScreenCell& cell) {
  // Both colours are counted even if only one differs. The defaults make \"39;49\", 5 bytes, and
  // ESC, [ and m bring that to 8.
  std::string parameters = colourParameter(cell.foreground, 30, 90, 39) + ";" +
                           colourParameter(cell.background, 40, 100, 49);
  if (cell.bold) parameters += ";1";
  if (cell.underline) parameters += ";4";
  if (cell.blink) parameters += ";5";
  if (cell.reverse) parameters += ";7";
  return 3 + parameters.size();
}

// Reverse video swaps the two colours, so comparisons use what is shown: red on blue reversed
// equals blue on red.
int shownBackground(const ScreenCell& cell) {
  return cell.reverse ? cell.foreground : cell.background;
}
int shownForeground(const ScreenCell& cell) {
  return cell.reverse ? cell.background : cell.foreground;
}
// A blank shows its foreground only as an underline.
bool showsForeground(const ScreenCell& cell) { return !cell.isBlank() || cell.underline; }

// Whether one colour change can serve both cells.
bool sameColourRun(const ScreenCell& run, const ScreenCell& cell) {
  if (shownBackground(run) != shownBackground(cell) || run.underline != cell.underline)
    return false;
  // If either cell shows no foreground, the backgrounds and underline already agree and its
  // foreground may be anything, so a space between two words does not break a run.
  if (!showsForeground(run) || !showsForeground(cell)) return true;
  return shownForeground(run) == shownForeground(cell) && run.bold == cell.bold &&
         run.blink == cell.blink;
}

}  // namespace

bool ScreenCell::looksLike(const ScreenCell& other) const {
  if (glyph != other.glyph) return false;
  if (shownBackground(*this) != shownBackground(other) || underline != other.underline)
    return false;
  // Testing this cell is enough: glyph and underline are equal by now, so both cells show a
  // foreground or neither does.
  if (!showsForeground(*this)) return true;
  return shownForeground(*this) == shownForeground(other) && bold == other.bold &&
         blink == other.blink;
}

// Both frames must have the same size, as before is read at after's positions. Three ASCII letters
// changed at the top left in default colours cost 6 for the address, 8 for the colour and 3 for
// the glyphs; a visible cursor left behind them adds 6, making 23.
FrameChange frameChange(const ScreenFrame& before, const ScreenFrame& after, int bells) {
  FrameChange change;
  for (int row = 0; row < after.rows; ++row) {
    // Runs do not carry over to the next row: each row's first changed cell pays for an address
    // and a colour again.
    bool inRun = false;
    ScreenCell colour;
    for (int column = 0; column < after.columns; ++column) {
      const ScreenCell& cell = after.at(row, column);
      // An unchanged cell ends the run, even a single one between two changed cells.
      if (before.at(row, column).looksLike(cell)) {
        inRun = false;
        continue;
      }
      ++change.changedCells;
      change.floorBytes += utf8::encodedLength(cell.glyph);
      if (!inRun) change.floorBytes += cursorAddressBytes(row, column);
      if (!inRun || !sameColourRun(colour, cell)) {
        change.floorBytes += colourChangeBytes(cell);
        colour = cell;
      } else if (!showsForeground(colour)) {
        colour = cell;  // the run's foreground is settled by its first glyph
      }
      inRun = true;
    }
  }
  // Drawing moves the cursor, so any changed cell means it has to be put back. A hidden cursor
  // need not be placed.
  if (after.cursorVisible && (change.changedCells > 0 || after.cursorRow != before.cursorRow ||
                              after.cursorColumn != before.cursorColumn))
    change.floorBytes += cursorAddressBytes(after.cursorRow, after.cursorColumn);
  if (after.cursorVisible != before.cursorVisible) change.floorBytes += 6;  // ESC [ ? 25 h
  if (after.cursorShape != before.cursorShape) change.floorBytes += 5;      // ESC [ n SP q
  change.floorBytes += static_cast<std::size_t>(bells);
  return change;
}

// Shared by the screen and the callbacks, which receive its address as their user pointer. It
// lives on the heap so that this address stays put.
struct TerminalScreenState {
  VTerm* terminal = nullptr;
  VTermScreen* screen = nullptr;
  int rows = 0;
  int columns = 0;
  std::vector<bool> touched;
  int bells = 0;
  bool cursorVisible = true;
  int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursorBlink = true;

  // The rectangle's end row and column are exclusive. Marking a flag per cell counts a cell once
  // however often it is written.
  void touch(VTermRect rect) {
    for (int row = rect.start_row; row < rect.end_row; ++row)
      for (int column = rect.start_col; column < rect.end_col; ++column)
        if (row >= 0 && row < rows && column >= 0 && column < columns)
          touched[row * columns + column] = true;
  }
};

namespace {

TerminalScreenState& stateOf(void* user) { return *static_cast<TerminalScreenState*>(user); }

int onDamage(VTermRect rect, void* user) {
  stateOf(user).touch(rect);
  return 1;
}
int onMoveRect(VTermRect destination, VTermRect, void* user) {
  // Only the cells moved into are marked; where they came from is not looked at.
  stateOf(user).touch(destination);
  return 1;
}
int onProperty(VTermProp property, VTermValue* value, void* user) {
  auto& state = stateOf(user);
  if (property == VTERM_PROP_CURSORVISIBLE) state.cursorVisible = value->boolean;
  if (property == VTERM_PROP_CURSORSHAPE) state.cursorShape = value->number;
  if (property == VTERM_PROP_CURSORBLINK) state.cursorBlink = value->boolean;
  return 1;
}
int onBell(void* user) {
  ++stateOf(user).bells;
  return 1;
}

// Filled by position, in the order of libvterm's struct. Cursor moves need no callback, because
// frame asks for the position itself.
const VTermScreenCallbacks kCallbacks = {onDamage, onMoveRect, nullptr, onProperty,
                                         onBell,   nullptr,    nullptr, nullptr};

int colourIndex(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  // Direct colours: ours never sends them; keep them distinct from the palette.
  return 256 + (colour.rgb.red << 16 | colour.rgb.green << 8 | colour.rgb.blue);
}

}  // namespace

TerminalScreen::TerminalScreen(int rows, int columns)
    : state_(std::make_unique<TerminalScreenState>()) {
  state_->rows = rows;
  state_->columns = columns;
  // Must be sized before the callbacks are set, since touch writes into it.
  state_->touched.assign(static_cast<std::size_t>(rows * columns), false);
  state_->terminal = vterm_new(rows, columns);
  vterm_set_utf8(state_->terminal, 1);
  state_->screen = vterm_obtain_screen(state_->terminal);
  vterm_screen_set_callbacks(state_->screen, &kCallbacks, state_.get());
  // Reports damage cell by cell. Merged into larger rectangles, it would mark cells the output
  // never wrote.
  vterm_screen_set_damage_merge(state_->screen, VTERM_DAMAGE_CELL);
  vterm_screen_enable_altscreen(state_->screen, 1);
  // Comes after the callbacks are set, so that what the reset reports reaches the state too.
  vterm_screen_reset(state_->screen, 1);
}

TerminalScreen::~TerminalScreen() { vterm_free(state_->terminal); }

void TerminalScreen::feed(std::string_view bytes) {
  vterm_input_write(state_->terminal, bytes.data(), bytes.size());
  // Delivers any damage still held back, so the flags are complete when feed returns.
  vterm_screen_flush_damage(state_->screen);
  char discard[256];  // answers to queries, which no program of ours asks
  while (vterm_output_read(state_->terminal, discard, sizeof discard) > 0) {
  }
}

ScreenFrame TerminalScreen::frame() const {
  ScreenFrame frame;
  frame.rows = state_->rows;
  frame.columns = state_->columns;
  frame.cells.resize(static_cast<std::size_t>(frame.rows * frame.columns));
  for (int row = 0; row < frame.rows; ++row) {
    for (int column = 0; column < frame.columns; ++column) {
      VTermScreenCell source;
      vterm_screen_get_cell(state_->screen, VTermPos{row, column}, &source);
      ScreenCell& cell = frame.cells[row * frame.columns + column];
      // An erased cell holds 0 and becomes a space, so erasing a cell and writing a blank over it
      // compare as equal. Only the first code point of a cell is kept.
      cell.glyph = source.chars[0] == 0 ? U' ' : static_cast<char32_t>(source.chars[0]);
      cell.foreground = colourIndex(source.fg, true);
      cell.background = colourIndex(source.bg, false);
      cell.bold = source.attrs.bold;
      cell.underline = source.attrs.underline != 0;
      cell.blink = source.attrs.blink;
      cell.reverse = source.attrs.reverse;
    }
  }
  VTermPos cursor;
  vterm_state_get_cursorpos(vterm_obtain_state(state_->terminal), &cursor);
  frame.cursorRow = cursor.row;
  frame.cursorColumn = cursor.col;
  frame.cursorVisible = state_->cursorVisible;
  // Folds shape and blinking into one number, so a change in either shows as a different shape: a
  // block, 1 in libvterm, gives 3 when blinking and 2 when steady.
  frame.cursorShape = state_->cursorShape * 2 + (state_->cursorBlink ? 1 : 0);
  return frame;
}

// Reading clears the notes, so it must be called once per step: skipped, the next step would also
// count this one's cells and bells.
TerminalScreen::Activity TerminalScreen::takeActivity() {
  Activity activity;
  for (std::size_t i = 0; i < state_->touched.size(); ++i) {
    if (state_->touched[i]) ++activity.touchedCells;
    state_->touched[i] = false;
  }
  activity.bells = state_->bells;
  state_->bells = 0;
  return activity;
}
