#include "platform/terminal/terminal_console.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

// term.h names every capability as a macro; these collide with ordinary words.
#undef bell
#undef columns
#undef lines

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/pc/machine.h"
#include "platform/pc/run_end.h"
#include "platform/terminal/cursor_shapes.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_answers.h"
#include "platform/terminal/terminal_look.h"
#include "platform/terminal/terminal_signals.h"

namespace {

constexpr int kEscDelayMs = 25;
// Alt as an ESC prefix: xterm's own setting is saved first and put back at the end where the
// terminal keeps saved modes; where it does not, the mode is simply switched off again.
constexpr char kAltPrefixOn[] = "\x1B[?1036s\x1B[?1036h";
constexpr char kAltPrefixOff[] = "\x1B[?1036l\x1B[?1036r";
constexpr int kBlinkingBlock = 1, kBlinkingUnderline = 3;  // DECSCUSR shapes

constexpr char kAltPrefixResume[] = "\x1B[?1036h";  // after a stop that did not give it back
// Reporting that an earlier program may have left on would type its reports into a field.
constexpr char kMouseOff[] =
    "\x1B[?9l\x1B[?1000l\x1B[?1002l\x1B[?1003l\x1B[?1005l\x1B[?1006l\x1B[?1015l";

using terminal_signals::OutputSection;

bool gConsoleExists = false;
termios gSavedTermios;

void writeAll(const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}
void writeAll(const std::string& text) { writeAll(text.data(), text.size()); }

bool localeIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

std::string environmentLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "C";
}

void useUtf8Locale() {
  if (!std::setlocale(LC_ALL, "") || !localeIsUtf8()) {
    if (!std::setlocale(LC_ALL, "C.UTF-8") || !localeIsUtf8()) {
      std::setlocale(LC_ALL, "C");
      throw std::runtime_error("no UTF-8 locale: the environment's locale \"" +
                               environmentLocale() + "\" is not one, and C.UTF-8 is not installed");
    }
  }
  // Amounts are written and read with a decimal point, whatever the country.
  std::setlocale(LC_NUMERIC, "C");
}

std::string capability(const char* name) {
  const char* value = tigetstr(name);
  // terminfo's mark for a capability that is not a string is the address -1.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};  // NOLINT
  return value;
}

// A terminal that cannot place the cursor or clear its screen would only scroll the form by.
// Checked on the terminfo entry alone, before ncurses writes anything; an unknown entry is left
// to newterm to report.
void refuseWithoutCursorAddressing(const char* term) {
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) return;
  const bool able = !capability("cup").empty() && !capability("clear").empty();
  del_curterm(cur_term);
  if (!able)
    throw std::runtime_error("the terminal \"" + std::string(term) +
                             "\" cannot position the cursor");
}

// The tty's erase character says what Backspace sends where it is ^H, as terminals that send ^H
// set it; DEL, which every pty starts with, says nothing of the key, so terminfo's kbs decides.
KeyDecoder terminalKeys(const termios& shellModes) {
  const bool eraseIsControlH = shellModes.c_cc[VERASE] == 8;
  const auto backspace =
      static_cast<std::uint8_t>(eraseIsControlH || capability("kbs") == "\x08" ? 8 : 127);
  std::vector<KeyString> table;
  for (const TerminfoKey& key : terminfoKeys()) {
    std::string bytes = capability(key.name);
    if (!bytes.empty()) table.push_back({std::move(bytes), key.code});
  }
  return KeyDecoder(backspace, std::move(table));
}

}  // namespace

class TerminalConsole::Terminal {
 public:
  Terminal();
  ~Terminal();

  bool monochrome() const { return palette_ == Palette::kMonochrome; }
  void present(const VideoFrame& frame);
  // A key, or nothing once timeoutMs (-1: no limit) passed without one.
  std::optional<KeyCode> readKey(int timeoutMs);

 private:
  enum class Wake { kInput, kTimeout, kSignal };

  void openTerminal();
  void setModes();
  void choosePalette();
  void prepareRestore();
  void updateRestore();
  void takeAnswer(const TerminalAnswer& answer);
  void awaitAnswers();
  short pairOf(int foreground, int background) const;
  bool screenShows() const;
  void draw();
  void drawCell(int row, int column, Palette palette);
  void drawNotice();
  void showCursor(CursorLook look);
  void resize();
  void suspend();
  void resume();
  void handleSignals();
  void giveBack();
  [[noreturn]] void closed(const std::string& why);
  Wake waitForInput(int timeoutMs);
  ssize_t readSome();
  void readInput();

  SCREEN* screen_ = nullptr;
  Palette palette_ = Palette::kMonochrome;
  int colours_ = 8;  // foreground colours a pair is made of
  int pairOffset_ = 1;
  KeyDecoder decoder_;
  std::string pending_;
  ScreenPlace place_;
  std::array<std::uint8_t, kScreenCells * 2> cells_{};
  VideoFrame frame_;
  bool haveFrame_ = false;
  bool noticeShown_ = false;
  bool cursorKnown_ = false;
  CursorLook cursor_ = CursorLook::kHidden;
  CursorShapes shapes_;
  TerminalAnswers answers_;
  std::string restoreTail_;
  bool suspended_ = false;  // given back for a stop
  bool givenBack_ = false;  // given back for good, in a hurry
};

TerminalConsole::Terminal::Terminal() {
  if (gConsoleExists) throw std::logic_error("only one terminal console at a time");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must be a terminal");
  useUtf8Locale();
  if (tcgetattr(STDIN_FILENO, &gSavedTermios) != 0)
    throw std::runtime_error(std::string("cannot read the terminal's settings: ") +
                             std::strerror(errno));
  // Ours before ncurses starts, so that it keeps its hands off them.
  terminal_signals::catchAll();
  openTerminal();
  gConsoleExists = true;
  setModes();
  choosePalette();
  prepareRestore();
  decoder_ = terminalKeys(gSavedTermios);
  place_ = placeScreen(LINES, COLS);
  OutputSection output;
  // Before the first clear, which wipes whatever a terminal that knows no such question shows.
  writeAll(kTerminalQuestions.data(), kTerminalQuestions.size());
  terminal_signals::setAnswersOwed(true);
  refresh();  // the alternate screen, cleared, before the modes below
  writeAll(std::string(kAltPrefixOn) + kMouseOff);
  terminal_signals::setOwned(true);
}

void TerminalConsole::Terminal::openTerminal() {
  use_env(FALSE);  // a stale LINES or COLUMNS must not hide the real size
  use_tioctl(TRUE);
  const char* term = std::getenv("TERM");
  try {
    if (term && *term) refuseWithoutCursorAddressing(term);
  } catch (...) {
    terminal_signals::releaseAll();
    throw;
  }
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ != nullptr) {
    set_term(screen_);
    return;
  }
  terminal_signals::releaseAll();
  throw std::runtime_error(term && *term ? "unknown terminal type \"" + std::string(term) + "\""
                                         : std::string("TERM is not set"));
}

void TerminalConsole::Terminal::setModes() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);  // the key strings of terminfo are those of keypad-transmit mode
  typeahead(-1);         // a frame is always drawn whole, keys waiting or not
  termios modes;
  tcgetattr(STDIN_FILENO, &modes);
  modes.c_iflag &= ~(ICRNL | INLCR | IGNCR | ISTRIP | IXON | BRKINT | PARMRK);
  modes.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  def_prog_mode();
}

// Pairs are numbered background * colours + foreground (+ 1 where pair 0 can stay the
// terminal's default); with only 64 pairs pair 0 has to be black on black.
void TerminalConsole::Terminal::choosePalette() {
  if (!has_colors() || start_color() != OK || COLORS < 8 || COLOR_PAIRS < 64) return;
  const bool sixteen = COLORS >= 16 && COLOR_PAIRS > 128;
  colours_ = sixteen ? 16 : 8;
  pairOffset_ = COLOR_PAIRS > 8 * colours_ ? 1 : 0;
  if (pairOffset_ == 0) assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  for (int background = 0; background < 8; ++background)
    for (int foreground = 0; foreground < colours_; ++foreground)
      if (short pair = pairOf(foreground, background); pair != 0)
        init_pair(pair, static_cast<short>(foreground), static_cast<short>(background));
  palette_ = sixteen ? Palette::kSixteen : Palette::kEight;
}

short TerminalConsole::Terminal::pairOf(int foreground, int background) const {
  return static_cast<short>(background * colours_ + foreground + pairOffset_);
}

void TerminalConsole::Terminal::prepareRestore() {
  const std::string ss = capability("Ss");
  const char* term = std::getenv("TERM");
  const bool vte = std::getenv("VTE_VERSION") != nullptr;
  shapes_ =
      cursorShapes(term ? term : "", vte, ss.empty() ? "" : tiparm(ss.c_str(), kBlinkingBlock),
                   ss.empty() ? "" : tiparm(ss.c_str(), kBlinkingUnderline), capability("Se"));
  updateRestore();
}

// The cursor as the terminal said it was; where it did not say, its shape is given back with
// the terminal's own reset, which leaves blinking to cnorm.
void TerminalConsole::Terminal::updateRestore() {
  restoreTail_ = capability("rmkx") + capability("cnorm") + answers_.cursorRestore(shapes_.reset) +
                 kAltPrefixOff;
  terminal_signals::prepare(gSavedTermios, capability("sgr0") + restoreTail_ + capability("rmcup"));
}

void TerminalConsole::Terminal::takeAnswer(const TerminalAnswer& answer) {
  if (answers_.take(answer)) updateRestore();
  if (!answers_.fenceOwed()) terminal_signals::setAnswersOwed(false);
}

// Answers still owed would be typed at the shell once it has the terminal: they get a short
// wait, which the fence's answer ends, and the input is dropped with them.
void TerminalConsole::Terminal::awaitAnswers() {
  if (!answers_.fenceOwed()) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  bool late = false;
  for (;;) {
    while (!pending_.empty()) {
      const DecodedKey key = decoder_.decode(pending_, false);
      if (key.length == 0) break;
      pending_.erase(0, key.length);
      takeAnswer(key.answer);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!answers_.fenceOwed() || late) break;
    // A process held up past the deadline still takes the answers that came meanwhile.
    late = left.count() <= 0;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&fd, 1, late ? 0 : static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || readSome() <= 0) break;
  }
  answers_.stopWaiting();
  terminal_signals::setAnswersOwed(false);
  pending_.clear();
  tcflush(STDIN_FILENO, TCIFLUSH);
}

TerminalConsole::Terminal::~Terminal() {
  OutputSection output;
  if (!givenBack_) awaitAnswers();
  if (!output.wanted() && !givenBack_) giveBack();  // a signal came on the way out
  if (!givenBack_) {
    terminal_signals::setOwned(false);
    endwin();
    writeAll(restoreTail_);
    tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTermios);
  }
  delscreen(screen_);
  terminal_signals::releaseAll();
  gConsoleExists = false;
}

void TerminalConsole::Terminal::present(const VideoFrame& frame) {
  if (frame.cells == nullptr) return;
  std::copy_n(frame.cells, cells_.size(), cells_.begin());
  frame_ = frame;
  frame_.cells = cells_.data();
  haveFrame_ = true;
  OutputSection output;
  if (output.wanted()) draw();
}

// One row short, the screen goes on showing while its first row, which the program never
// writes, holds nothing to see.
bool TerminalConsole::Terminal::screenShows() const {
  return place_.fits && (place_.top >= 0 || topRowBlank(cells_.data()));
}

void TerminalConsole::Terminal::draw() {
  if (!screenShows()) return drawNotice();
  if (noticeShown_) werase(stdscr);
  noticeShown_ = false;
  const Palette palette = frame_.monochrome ? Palette::kMonochrome : palette_;
  for (int row = std::max(0, -place_.top); row < kScreenRows; ++row)
    for (int column = 0; column < kScreenColumns; ++column) drawCell(row, column, palette);
  const int cursorRow = place_.top + frame_.cursorRow;
  // Just right of the screen (the end of a field in column 80) shows on the last column.
  wmove(stdscr, std::max(cursorRow, 0),
        place_.left + std::min(frame_.cursorColumn, kScreenColumns - 1));
  const CursorLook look = cursorRow < 0
                              ? CursorLook::kHidden
                              : cursorLook(frame_.cursorStart, frame_.cursorEnd, frame_.monochrome);
  if (look == CursorLook::kHidden) showCursor(look);
  wnoutrefresh(stdscr);
  doupdate();
  if (look != CursorLook::kHidden) showCursor(look);
}

void TerminalConsole::Terminal::drawCell(int row, int column, Palette palette) {
  const int index = (row * kScreenColumns + column) * 2;
  const CellLook look = cellLook(cells_[index], cells_[index + 1], palette);
  attr_t attributes = A_NORMAL;
  if (look.bold) attributes |= A_BOLD;
  if (look.blink) attributes |= A_BLINK;
  if (look.underline) attributes |= A_UNDERLINE;
  if (look.reverse) attributes |= A_REVERSE;
  const short pair = palette == Palette::kMonochrome ? 0 : pairOf(look.foreground, look.background);
  const wchar_t text[2] = {static_cast<wchar_t>(look.glyph), L'\0'};
  cchar_t cell;
  setcchar(&cell, text, attributes, pair, nullptr);
  mvwadd_wch(stdscr, place_.top + row, place_.left + column, &cell);
}

void TerminalConsole::Terminal::drawNotice() {
  noticeShown_ = true;
  werase(stdscr);
  const std::string text = sizeNotice(LINES, COLS);
  const attr_t attributes = monochrome() ? A_NORMAL : COLOR_PAIR(pairOf(7, 0));
  wattrset(stdscr, attributes);
  mvwaddstr(stdscr, (LINES - 1) / 2, (COLS - static_cast<int>(text.size())) / 2, text.c_str());
  wattrset(stdscr, A_NORMAL);
  showCursor(CursorLook::kHidden);
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalConsole::Terminal::showCursor(CursorLook look) {
  if (cursorKnown_ && look == cursor_) return;
  cursor_ = look;
  cursorKnown_ = true;
  if (look == CursorLook::kHidden) {
    curs_set(0);
  } else if (!shapes_.block.empty()) {
    curs_set(1);
    writeAll(look == CursorLook::kBlock ? shapes_.block : shapes_.underline);
  } else if (look == CursorLook::kUnderline || curs_set(2) == ERR) {
    curs_set(1);
  }
}

void TerminalConsole::Terminal::resize() {
  const bool shown = haveFrame_ && screenShows() && !noticeShown_;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  place_ = placeScreen(LINES, COLS);
  // Keys typed while the notice showed may still be unread when the resize comes: the screen
  // that now shows again must not act on them.
  if (!shown && screenShows()) {
    pending_.clear();
    tcflush(STDIN_FILENO, TCIFLUSH);
  }
  werase(stdscr);
  clearok(curscr, TRUE);
  OutputSection output;
  if (!output.wanted()) return;
  if (haveFrame_)
    draw();
  else if (!place_.fits)
    drawNotice();
}

// SIGTSTP from outside: the terminal given back as at the end, then stopped as by default.
void TerminalConsole::Terminal::suspend() {
  awaitAnswers();
  {
    OutputSection output;
    terminal_signals::setOwned(false);
    endwin();
    writeAll(restoreTail_);
    tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTermios);
  }
  suspended_ = true;
  terminal_signals::stopHere();
}

// Continued, after a stop of ours or one that could not be caught: whoever had the terminal
// meanwhile set its own modes and wrote over the screen.
void TerminalConsole::Terminal::resume() {
  {
    OutputSection output;
    if (!output.wanted()) return;
    reset_prog_mode();
    writeAll(capability("smkx") + (suspended_ ? kAltPrefixOn : kAltPrefixResume) + kMouseOff);
  }
  terminal_signals::setOwned(true);
  suspended_ = false;
  cursorKnown_ = false;
  resize();
}

void TerminalConsole::Terminal::handleSignals() {
  for (;;) {
    const terminal_signals::Pending pending = terminal_signals::take();
    if (pending.hungUp) closed("the terminal hung up");
    if (pending.end != 0) {
      awaitAnswers();
      giveBack();
      throw Terminated{pending.end};
    }
    if (pending.stop) {
      if (terminal_signals::canStop()) suspend();
      continue;  // the continue, and whatever came while stopped
    }
    // A stop that did not happen after all takes the terminal back at once.
    if (pending.continued || suspended_)
      resume();
    else if (pending.resized)
      resize();
    return;
  }
}

// For an end that must not wait on the terminal, which may be gone or reading nothing.
void TerminalConsole::Terminal::giveBack() {
  terminal_signals::giveBackNow();
  givenBack_ = true;
}

void TerminalConsole::Terminal::closed(const std::string& why) {
  giveBack();
  throw InputClosed(why);
}

TerminalConsole::Terminal::Wake TerminalConsole::Terminal::waitForInput(int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal_signals::wakeDescriptor(), POLLIN, 0}};
  const int ready = poll(fds, 2, timeoutMs);
  if (ready < 0) {
    if (errno == EINTR) return Wake::kSignal;
    closed(std::string("waiting for the terminal: ") + std::strerror(errno));
  }
  if (ready == 0) return Wake::kTimeout;
  if (fds[1].revents != 0) return Wake::kSignal;
  if (fds[0].revents & POLLNVAL) closed("the terminal is closed");
  return Wake::kInput;  // data, or a hang-up or error that the read reports
}

// Into pending_; what read returned.
ssize_t TerminalConsole::Terminal::readSome() {
  char buffer[256];
  const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0) pending_.append(buffer, static_cast<std::size_t>(n));
  return n;
}

void TerminalConsole::Terminal::readInput() {
  const ssize_t n = readSome();
  if (n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN))) return;
  closed(n == 0 ? std::string("end of terminal input")
                : std::string("reading the terminal: ") + std::strerror(errno));
}

// Keys that come while the screen cannot be shown are dropped: nothing may change unseen.
std::optional<KeyCode> TerminalConsole::Terminal::readKey(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto left = [&] {
    if (timeoutMs < 0) return -1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return std::max(0, static_cast<int>(ms.count()));
  };
  for (;;) {
    handleSignals();
    DecodedKey key = decoder_.decode(pending_, false);
    if (key.length == 0) {
      if (pending_.empty() && left() == 0) return std::nullopt;
      const Wake wake = waitForInput(pending_.empty() ? left() : kEscDelayMs);
      if (wake == Wake::kInput) readInput();
      if (wake != Wake::kTimeout || pending_.empty()) continue;
      key = decoder_.decode(pending_, true);
      if (key.length == 0) key = {pending_.size(), key::kUnmapped};
    }
    pending_.erase(0, key.length);
    if (key.answer.kind != TerminalAnswer::Kind::kNone)
      takeAnswer(key.answer);
    else if (place_.fits && !noticeShown_)
      return key.code;
  }
}

TerminalConsole::TerminalConsole() : terminal_(std::make_unique<Terminal>()) {}
TerminalConsole::~TerminalConsole() = default;

bool TerminalConsole::monochrome() const { return terminal_->monochrome(); }
void TerminalConsole::present(const VideoFrame& frame) { terminal_->present(frame); }
KeyCode TerminalConsole::readKey() { return *terminal_->readKey(-1); }
std::optional<KeyCode> TerminalConsole::readKeyWithin(int timeoutMs) {
  return terminal_->readKey(std::max(0, timeoutMs));
}

void TerminalConsole::cue(std::span<const Tone> tones) {
  if (tones.empty()) return;
  OutputSection output;
  if (output.wanted()) beep();
}

void TerminalConsole::bell() {
  OutputSection output;
  if (output.wanted()) beep();
}
