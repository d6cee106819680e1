#include "platform/terminal/terminal_console.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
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
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/pc/machine.h"
#include "platform/pc/run_end.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_look.h"

namespace {

constexpr int kEscDelayMs = 25;
// Alt as an ESC prefix: xterm's own setting is saved first and put back at the end where the
// terminal keeps saved modes; where it does not, the mode is simply switched off again.
constexpr char kAltPrefixOn[] = "\x1B[?1036s\x1B[?1036h";
constexpr char kAltPrefixOff[] = "\x1B[?1036l\x1B[?1036r";
constexpr char kShapeReset[] = "\x1B[0 q";
constexpr int kBlinkingBlock = 1, kBlinkingUnderline = 3;  // DECSCUSR shapes

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGWINCH};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
                                 SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};

// What the signal handlers need. Plain data, set up before the handlers go in.
volatile sig_atomic_t gOwned = 0;
bool gConsoleExists = false;
int gSignalPipe[2] = {-1, -1};
termios gSavedTermios;
char gEmergency[1024];
std::size_t gEmergencyLength = 0;
struct sigaction gPreviousAction[NSIG];

// Async-signal-safe.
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

// Async-signal-safe: the terminal as it was, without ncurses.
void emergencyRestore() {
  if (!gOwned) return;
  gOwned = 0;
  writeAll(gEmergency, gEmergencyLength);
  tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTermios);
}

void onEndSignal(int signal) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signal);
  if (write(gSignalPipe[1], &byte, 1) < 0) {
    // A full pipe already holds news that readKey will act on.
  }
  errno = savedErrno;
}

void onCrashSignal(int signal) {
  emergencyRestore();
  sigaction(signal, &gPreviousAction[signal], nullptr);
  raise(signal);  // delivered on return, to whatever handled it before us
}

// A handler for a stack overflow needs a stack of its own.
void ensureAlternateStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  static std::array<char, 64 * 1024> stack;
  stack_t ours{};
  ours.ss_sp = stack.data();
  ours.ss_size = stack.size();
  sigaltstack(&ours, nullptr);
}

void install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

void catchSignals() {
  for (int signal : kEndSignals) {
    sigaction(signal, nullptr, &gPreviousAction[signal]);
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (signal != SIGWINCH && gPreviousAction[signal].sa_handler == SIG_IGN) continue;
    install(signal, onEndSignal, SA_RESTART);
  }
  ensureAlternateStack();
  for (int signal : kCrashSignals) {
    sigaction(signal, nullptr, &gPreviousAction[signal]);
    install(signal, onCrashSignal, SA_ONSTACK);
  }
  static bool atExitRegistered = false;
  if (!atExitRegistered) std::atexit(emergencyRestore);
  atExitRegistered = true;
}

void releaseSignals() {
  for (int signal : kEndSignals) sigaction(signal, &gPreviousAction[signal], nullptr);
  for (int signal : kCrashSignals) sigaction(signal, &gPreviousAction[signal], nullptr);
  for (int& fd : gSignalPipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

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

KeyDecoder terminalKeys() {
  const auto backspace = static_cast<std::uint8_t>(capability("kbs") == "\x08" ? 8 : 127);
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
  KeyCode readKey();

 private:
  enum class Wake { kInput, kTimeout, kSignal };

  void openTerminal();
  void setModes();
  void choosePalette();
  void prepareRestore();
  short pairOf(int foreground, int background) const;
  void draw();
  void drawCell(int row, int column, Palette palette);
  void drawNotice();
  void showCursor(CursorLook look);
  void resize();
  void handleSignals();
  Wake waitForInput(int timeoutMs);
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
  bool cursorKnown_ = false;
  CursorLook cursor_ = CursorLook::kHidden;
  std::string blockShape_, underlineShape_;
  std::string restoreTail_;
};

TerminalConsole::Terminal::Terminal() {
  if (gConsoleExists) throw std::logic_error("only one terminal console at a time");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must be a terminal");
  useUtf8Locale();
  if (tcgetattr(STDIN_FILENO, &gSavedTermios) != 0)
    throw std::runtime_error(std::string("cannot read the terminal's settings: ") +
                             std::strerror(errno));
  if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  // Ours before ncurses starts, so that it keeps its hands off them.
  catchSignals();
  openTerminal();
  gConsoleExists = true;
  setModes();
  choosePalette();
  prepareRestore();
  decoder_ = terminalKeys();
  place_ = placeScreen(LINES, COLS);
  refresh();  // the alternate screen, cleared, before the modes below
  writeAll(kAltPrefixOn, sizeof kAltPrefixOn - 1);
  gOwned = 1;
}

void TerminalConsole::Terminal::openTerminal() {
  use_env(FALSE);  // a stale LINES or COLUMNS must not hide the real size
  use_tioctl(TRUE);
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ != nullptr) {
    set_term(screen_);
    return;
  }
  releaseSignals();
  const char* term = std::getenv("TERM");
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
  const std::string shape = capability("Ss");
  if (!shape.empty()) {
    blockShape_ = tiparm(shape.c_str(), kBlinkingBlock);
    underlineShape_ = tiparm(shape.c_str(), kBlinkingUnderline);
  }
  restoreTail_ =
      capability("rmkx") + capability("cnorm") + (shape.empty() ? "" : kShapeReset) + kAltPrefixOff;
  const std::string emergency = capability("sgr0") + restoreTail_ + capability("rmcup");
  gEmergencyLength = std::min(emergency.size(), sizeof gEmergency);
  std::memcpy(gEmergency, emergency.data(), gEmergencyLength);
}

TerminalConsole::Terminal::~Terminal() {
  gOwned = 0;
  endwin();
  writeAll(restoreTail_);
  tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTermios);
  delscreen(screen_);
  releaseSignals();
  gConsoleExists = false;
}

void TerminalConsole::Terminal::present(const VideoFrame& frame) {
  if (frame.cells == nullptr) return;
  std::copy_n(frame.cells, cells_.size(), cells_.begin());
  frame_ = frame;
  frame_.cells = cells_.data();
  haveFrame_ = true;
  draw();
}

void TerminalConsole::Terminal::draw() {
  if (!place_.fits) return drawNotice();
  const Palette palette = frame_.monochrome ? Palette::kMonochrome : palette_;
  for (int row = 0; row < kScreenRows; ++row)
    for (int column = 0; column < kScreenColumns; ++column) drawCell(row, column, palette);
  // Just right of the screen (the end of a field in column 80) shows on the last column.
  wmove(stdscr, place_.top + frame_.cursorRow,
        place_.left + std::min(frame_.cursorColumn, kScreenColumns - 1));
  const CursorLook look = cursorLook(frame_.cursorStart, frame_.cursorEnd, frame_.monochrome);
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
  } else if (!blockShape_.empty()) {
    curs_set(1);
    writeAll(look == CursorLook::kBlock ? blockShape_ : underlineShape_);
  } else if (look == CursorLook::kUnderline || curs_set(2) == ERR) {
    curs_set(1);
  }
}

void TerminalConsole::Terminal::resize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  place_ = placeScreen(LINES, COLS);
  werase(stdscr);
  clearok(curscr, TRUE);
  if (haveFrame_)
    draw();
  else if (!place_.fits)
    drawNotice();
}

void TerminalConsole::Terminal::handleSignals() {
  bool resized = false, hungUp = false;
  int stop = 0;
  unsigned char signals[32];
  ssize_t n;
  while ((n = read(gSignalPipe[0], signals, sizeof signals)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (signals[i] == SIGWINCH)
        resized = true;
      else if (signals[i] == SIGHUP)
        hungUp = true;
      else
        stop = signals[i];
    }
  }
  if (hungUp) throw InputClosed("the terminal hung up");
  if (stop != 0) throw Terminated{stop};
  if (resized) resize();
}

TerminalConsole::Terminal::Wake TerminalConsole::Terminal::waitForInput(int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {gSignalPipe[0], POLLIN, 0}};
  const int ready = poll(fds, 2, timeoutMs);
  if (ready < 0) {
    if (errno == EINTR) return Wake::kSignal;
    throw InputClosed(std::string("waiting for the terminal: ") + std::strerror(errno));
  }
  if (ready == 0) return Wake::kTimeout;
  if (fds[1].revents != 0) return Wake::kSignal;
  if (fds[0].revents & POLLNVAL) throw InputClosed("the terminal is closed");
  return Wake::kInput;  // data, or a hang-up or error that the read reports
}

void TerminalConsole::Terminal::readInput() {
  char buffer[256];
  const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0) {
    pending_.append(buffer, static_cast<std::size_t>(n));
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  throw InputClosed(n == 0 ? std::string("end of terminal input")
                           : std::string("reading the terminal: ") + std::strerror(errno));
}

// Keys that come while the screen cannot be shown are dropped: nothing may change unseen.
KeyCode TerminalConsole::Terminal::readKey() {
  for (;;) {
    handleSignals();
    DecodedKey key = decoder_.decode(pending_, false);
    if (key.length == 0) {
      const Wake wake = waitForInput(pending_.empty() ? -1 : kEscDelayMs);
      if (wake == Wake::kInput) readInput();
      if (wake != Wake::kTimeout) continue;
      key = decoder_.decode(pending_, true);
      if (key.length == 0) key = {pending_.size(), key::kUnmapped};
    }
    pending_.erase(0, key.length);
    if (place_.fits) return key.code;
  }
}

TerminalConsole::TerminalConsole() : terminal_(std::make_unique<Terminal>()) {}
TerminalConsole::~TerminalConsole() = default;

bool TerminalConsole::monochrome() const { return terminal_->monochrome(); }
void TerminalConsole::present(const VideoFrame& frame) { terminal_->present(frame); }
KeyCode TerminalConsole::readKey() { return terminal_->readKey(); }

void TerminalConsole::cue(std::span<const Tone> tones) {
  if (!tones.empty()) beep();
}

void TerminalConsole::bell() { beep(); }
