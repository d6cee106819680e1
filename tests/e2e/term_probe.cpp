// Runs the real terminal console for the terminal tests: term_probe [mode].
//
// Modes:
//   edit        a glyph row, then a field "ABCDE" of width 10 at row 5, column 10, edited over
//               and over; after each edit row 7 shows "#<n> exit=<code> [<buffer>]"
//   edit-right  the same field ending in column 80
//   edit-row-2  the field of edit, with row 1 left blank (edit puts the probe's pid there)
//   list-1, list-2  a window, and over it a pop-up list of twelve items in border style 1 or 2;
//               after each choice row 24 shows "chose <n>" and the list opens again; ESC ends
// Row 25 counts the bells and tone cues. A field left holding TONE sounds a tone cue, QUIT ends
// the probe normally, THROW throws to main, ABORT aborts and EXIT calls exit(3); TOP writes
// "row 1" on row 1 and UNTOP blanks it.
// Exit status: 0 normal end, 1 an exception, 2 the terminal went away, 128 + n signal n.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/run_end.h"
#include "platform/terminal/terminal_console.h"
#include "screen/editline.h"
#include "screen/makewind.h"
#include "screen/poplist.h"
#include "screen/printat.h"
#include "screen/restscrn.h"
#include "screen/savescrn.h"
#include "tests/support/forwarding_console.h"

namespace {

constexpr int kNormal = 7;
const std::string kLettersAndDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Passes everything to the terminal and shows on row 25 how many bells and cues went by, so a
// test can tell a refused key from one that was acted on.
class CountingConsole final : public ForwardingConsole {
 public:
  explicit CountingConsole(TerminalConsole& terminal) : ForwardingConsole(terminal) {}
  void attach(Machine& machine) { machine_ = &machine; }
  void present(const VideoFrame& frame) override {
    show();
    ForwardingConsole::present(frame);
  }
  void cue(std::span<const Tone> tones) override {
    ++cues_;
    ForwardingConsole::cue(tones);
  }
  void bell() override {
    ++bells_;
    ForwardingConsole::bell();
  }

 private:
  void show() {
    if (machine_ == nullptr) return;
    std::string text = "bells " + std::to_string(bells_) + " cues " + std::to_string(cues_);
    PRINTAT(*machine_, text, 25, 1, kNormal, 0, -1);
  }

  Machine* machine_ = nullptr;
  int bells_ = 0;
  int cues_ = 0;
};

std::string trimmed(const std::string& text) {
  auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// What a field left holding a command word asks for.
int obey(Machine& machine, const std::string& word) {
  if (word == "TONE") machine.sound({{1500, 2}});
  if (word == "QUIT") return 0;
  if (word == "THROW") throw std::runtime_error("asked to throw");
  if (word == "ABORT") std::abort();
  if (word == "EXIT") std::exit(3);
  if (word == "TOP") PRINTAT(machine, "row 1", 1, 1, kNormal, 0, -1);
  if (word == "UNTOP") PRINTAT(machine, std::string(80, ' '), 1, 1, kNormal, 0, -1);
  return -1;
}

int editLoop(Machine& machine, int column, bool pidRow = true) {
  machine.setColour(7, 0);
  machine.clearScreen();
  machine.hideCursor();
  if (pidRow) PRINTAT(machine, "term_probe pid " + std::to_string(getpid()), 1, 1, kNormal, 0, -1);
  PRINTAT(machine, "glyphs", 3, 1, kNormal, 0, -1);
  PRINTAT(machine, "\x1B\x12\x1A\x10\x11\x1E\x1F\xC4", 3, 10, kNormal, 0, -1);
  PRINTAT(machine, "field", 5, 1, kNormal, 0, -1);
  for (int edit = 1;; ++edit) {
    std::string buffer = "ABCDE     ";
    int code = EDITLINE(machine, kLettersAndDigits, buffer, 5, column, kNormal, 0, 20);
    std::string result =
        "#" + std::to_string(edit) + " exit=" + std::to_string(code) + " [" + buffer + "]";
    PRINTAT(machine, result + std::string(40 - result.size(), ' '), 7, 1, kNormal, 0, -1);
    if (int status = obey(machine, trimmed(buffer)); status >= 0) return status;
  }
}

std::vector<std::string> listItems() {
  const char* names[] = {"ONE",   "TWO",   "THREE", "FOUR", "FIVE",   "SIX",
                         "SEVEN", "EIGHT", "NINE",  "TEN",  "ELEVEN", "TWELVE"};
  std::vector<std::string> items{""};
  for (int n = 1; n <= 12; ++n) {
    std::string line = (n < 10 ? " " : "") + std::to_string(n) + "  ITEM " + names[n - 1];
    items.push_back(line + std::string(19 - line.size(), ' '));
  }
  return items;
}

int listLoop(Machine& machine, int style) {
  machine.setColour(7, 0);
  machine.clearScreen();
  machine.hideCursor();
  int top = 3, left = 4, bottom = 22, right = 77, fg = 15, bg = 1, explode = 0, shadow = -1;
  MAKEWIND(machine, top, left, bottom, right, style, fg, bg, explode, shadow, "");
  ScreenBuffer saved;
  SAVESCRN(machine, saved, 0, -1);
  const std::vector<std::string> items = listItems();
  int choice = 0;
  for (;;) {
    std::string title = "  Items  ", position = "03:58", caption;
    int rows = 10, count = 12, normalFg = 0, normalBg = 7, titleFg = 0, titleBg = 7;
    int listShadow = 0, listStyle = style, soundFactor = 1;
    POPLIST(machine, title, rows, count, items, normalFg, normalBg, titleFg, titleBg, position,
            listShadow, choice, caption, listStyle, soundFactor);
    RESTSCRN(machine, saved, 0, -1);
    if (choice == 0) return 0;
    PRINTAT(machine, "chose " + std::to_string(choice) + "   ", 24, 1, kNormal, 0, -1);
  }
}

using Mode = std::function<int(Machine&)>;

const std::map<std::string, Mode>& modes() {
  static const std::map<std::string, Mode> table = {
      {"edit", [](Machine& m) { return editLoop(m, 10); }},
      {"edit-right", [](Machine& m) { return editLoop(m, 71); }},
      {"edit-row-2", [](Machine& m) { return editLoop(m, 10, false); }},
      {"list-1", [](Machine& m) { return listLoop(m, 1); }},
      {"list-2", [](Machine& m) { return listLoop(m, 2); }},
  };
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "edit";
  auto mode = modes().find(name);
  if (mode == modes().end()) {
    std::fprintf(stderr, "term_probe: no mode \"%s\"\n", name.c_str());
    return 1;
  }
  try {
    TerminalConsole terminal;
    CountingConsole console(terminal);
    Machine machine(console, terminal.monochrome());
    console.attach(machine);
    return mode->second(machine);
  } catch (const Terminated& end) {
    return 128 + end.signal;
  } catch (const InputClosed&) {
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "term_probe: %s\n", error.what());
    return 1;
  }
}
