/*
 * Runs the editing of one fixed-length field on the screen. The loop in EDITLINE reads a key,
 * looks for it among the active exit keys, and hands any other key to a FieldEditor, which changes
 * the caller's buffer directly. The buffer keeps its length throughout: a deletion adds a blank at
 * the end and an insertion uses one up. Leaving by any exit key, Esc included, keeps the changes
 * made so far.
 */
#include "screen/editline.h"

#include <algorithm>

#include "platform/pc/machine.h"

namespace k = key;

// The order is part of the interface, because callers get the index: 0 to 10 are the single keys,
// then come four blocks of ten, so F1 is 11 and Alt-F10 is 50.
const std::array<KeyCode, 51> ExitKeyTable = [] {
  std::array<KeyCode, 51> table{k::kEsc, k::kEnter, k::kCtrlEnter, k::kTab,  k::kShiftTab,
                                k::kUp,  k::kDown,  k::kPgUp,      k::kPgDn, 7,
                                1};
  for (int n = 1; n <= 10; ++n) {
    table[10 + n] = k::F(n);
    table[20 + n] = k::ShiftF(n);
    table[30 + n] = k::CtrlF(n);
    table[40 + n] = k::AltF(n);
  }
  return table;
}();

namespace {

struct CursorShapes {
  int overwriteStart, overwriteEnd, insertStart, insertEnd;
};
constexpr CursorShapes kColourShapes{6, 7, 4, 7};
constexpr CursorShapes kMonoShapes{11, 12, 9, 12};
constexpr int kRepaintStart = 11, kRepaintEnd = 12;

// One call's state: the field, the cursor index and the mode.
class FieldEditor {
 public:
  // Row and column come in counted from 1 and are kept counted from 0.
  FieldEditor(Machine& machine, std::string& buffer, int row, int column, int page)
      : m_(machine), buffer_(buffer), row_(row - 1), column_(column - 1), page_(page) {
    // Both video bits set in the BIOS equipment word mean a monochrome adapter, whose taller
    // character cell needs other cursor lines.
    bool mono = (machine.biosEquipment() & 0x30) == 0x30;
    shapes_ = mono ? kMonoShapes : kColourShapes;
  }

  void placeCursor() { m_.setCursorPosition(page_, row_, column_ + i_); }
  void setModeShape() {
    if (insert_)
      m_.setCursorShape(shapes_.insertStart, shapes_.insertEnd);
    else
      m_.setCursorShape(shapes_.overwriteStart, shapes_.overwriteEnd);
  }
  // Writing the glyphs moves the cursor, so it is put back at the index afterwards, along with the
  // shape of the mode.
  void repaint() {
    m_.setCursorShape(kRepaintStart, kRepaintEnd);
    m_.setCursorPosition(page_, row_, column_);
    for (char ch : buffer_) m_.teletypeGlyph(static_cast<std::uint8_t>(ch), 0);
    placeCursor();
    setModeShape();
  }
  void bell() { m_.teletype(7, 0); }

  // Acts on one key that is not an exit key.
  void act(KeyCode code, std::string_view allowed);
  bool edited() const { return edited_; }

 private:
  int length() const { return static_cast<int>(buffer_.size()); }
  void deleteAt(int place);
  void blank(int from, int to);
  void type(char ch);
  int endPlace() const;

  Machine& m_;
  std::string& buffer_;
  int row_, column_, page_;
  // Runs from 0 to the field length; the place after the last cell is allowed, but nothing can be
  // typed or deleted there.
  int i_ = 0;
  bool insert_ = false;
  bool edited_ = false;  // a key typed or deleted, even if the text came out as it was
  CursorShapes shapes_;
};

void FieldEditor::deleteAt(int place) {
  edited_ = true;
  buffer_.erase(place, 1);
  buffer_ += ' ';
  repaint();
}

void FieldEditor::blank(int from, int to) {
  edited_ = true;
  for (int p = from; p <= to && p < length(); ++p) buffer_[p] = ' ';
  repaint();
}

// The place just after the last non-blank: 2 for "AB  ", 0 for a blank field, the field length for
// a full one.
int FieldEditor::endPlace() const {
  auto last = buffer_.find_last_not_of(' ');
  return last == std::string::npos ? 0 : static_cast<int>(last) + 1;
}

void FieldEditor::type(char ch) {
  if (insert_) {
    // Insertion needs a blank in the last cell; otherwise it would push a character out, so the
    // key is refused with nothing changed.
    if (buffer_.back() != ' ') return bell();
    buffer_.pop_back();
    // With the cursor at 1, "AB  " becomes "A B " here and "AXB " once X is stored below.
    buffer_.insert(buffer_.begin() + i_, ' ');
    repaint();
  }
  edited_ = true;
  buffer_[i_] = ch;
  // The glyph lands at the hardware cursor, which the main loop or repaint() has just set to the
  // index.
  m_.teletypeGlyph(static_cast<std::uint8_t>(ch), 0);
  ++i_;
}

void FieldEditor::act(KeyCode code, std::string_view allowed) {
  const int last = length() - 1;
  switch (code) {
    case k::kIns:
      insert_ = !insert_;
      return setModeShape();
    case k::kDel:
      if (i_ <= last) deleteAt(i_);
      return;
    case k::kBackspace:
      if (i_ > 0) deleteAt(--i_);
      return;
    case k::kLeft:
      if (i_ == 0) return bell();
      --i_;
      return;
    case k::kRight:
      if (i_ > last) return bell();
      ++i_;
      return;
    case k::kHome:
      i_ = 0;
      return;
    case k::kEnd:
      i_ = endPlace();
      return;
    case k::kCtrlHome:
      i_ = 0;
      return blank(0, last);
    case k::kCtrlEnd:
      return blank(i_, last);
    case k::kCtrlBackspace:
      // Clears up to and including the cursor's cell; the minimum keeps a cursor after the last
      // cell within the field.
      return blank(0, std::min(i_, last));
    default:
      break;
  }
  bool printable = code >= 32 && code <= 126;
  if (printable && i_ <= last && allowed.find(static_cast<char>(code)) != std::string_view::npos)
    return type(static_cast<char>(code));
  bell();
}

KeyCode readKeyCode(Machine& machine) {
  int code = machine.consoleInput();
  // A zero announces an extended key whose code follows. Negating it keeps it apart from
  // characters: 0 then 72 gives -72, not 'H'.
  if (code == 0) return -machine.consoleInput();
  return code;
}

int exitIndex(KeyCode code, int activeKeys) {
  // The bound is inclusive, so a count of 3 activates four keys: Esc, Enter, Ctrl-Enter and Tab.
  for (int index = 0; index <= activeKeys; ++index)
    if (ExitKeyTable[index] == code) return index;
  return -1;
}

}  // namespace

int EDITLINE(Machine& machine, std::string_view allowed, std::string& buffer, int row, int column,
             int attribute, int page, int exitKeyCount) {
  bool edited = false;
  return EDITLINE(machine, allowed, buffer, row, column, attribute, page, exitKeyCount, edited);
}

int EDITLINE(Machine& machine, std::string_view allowed, std::string& buffer, int row, int column,
             int attribute, int page, int exitKeyCount, bool& edited) {
  const int activeKeys = exitKeyCount >= 1 ? std::min(exitKeyCount, 50) : 50;
  attribute &= 0xFF;
  // Swaps the colours for the field: 0x1F becomes 0x71. The foreground's bright bit is dropped, as
  // it would land on the blink bit.
  const auto editAttribute = static_cast<std::uint8_t>((attribute & 7) * 16 + (attribute >> 4));
  FieldEditor editor(machine, buffer, row, column, page);
  const int length = static_cast<int>(buffer.size());
  machine.clearWindow(row - 1, column - 1, row - 1, column - 2 + length, editAttribute);

  int savedRow, savedColumn, savedStart, savedEnd;
  machine.cursorPosition(page, savedRow, savedColumn);
  machine.cursorShape(savedStart, savedEnd);

  editor.setModeShape();
  editor.repaint();
  for (;;) {
    // Keys such as Left and Home change only the index, so the cursor is set again before each
    // read.
    editor.placeCursor();
    KeyCode code = readKeyCode(machine);
    int index = exitIndex(code, activeKeys);
    if (index >= 0) {
      machine.setCursorShape(savedStart, savedEnd);
      machine.setCursorPosition(page, savedRow, savedColumn);
      edited = editor.edited();
      return index;
    }
    editor.act(code, allowed);
  }
}
