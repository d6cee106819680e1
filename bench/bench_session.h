#pragma once
// What every benchmark shares: the programs under test, their data, their terminal, and paytable
// watched frame by frame through the emulated screen.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "bench/terminal_screen.h"
#include "tests/support/pty_program.h"

// The clock the frames of the pseudo-terminal are timed by.
using BenchClock = PtyClock;

constexpr int kRows = 25, kColumns = 80;
constexpr char kTerm[] = "xterm-256color";

// What the keys send on that terminal with the keypad in transmit mode.
namespace keys {
constexpr char kDown[] = "\x1BOB", kEnter[] = "\r", kCtrlHome[] = "\x1B[1;5H", kF10[] = "\x1B[21~",
               kPgDn[] = "\x1B[6~", kEnd[] = "\x1BOF", kEsc[] = "\x1B";
}

struct Setup {
  std::string paytable, bare, sample, work;
};

double toMilliseconds(BenchClock::duration span);
double median(std::vector<double> values);
double percentile(std::vector<double> values, double fraction);

ProgramSetup programSetup(const Setup& setup, std::vector<std::string> argv,
                          const std::string& directory);
// As `make run` starts it: in the data directory, with no argument.
ProgramSetup paytableSetup(const Setup& setup, const std::string& data);

// A fresh copy of the sample data in WORK/name, so every run starts from the same file; the
// directory with its trailing separator.
std::string freshData(const Setup& setup, const std::string& name);
// The same with the sample's tables repeated in turn to make the given number of them.
std::string dataWithTables(const Setup& setup, const std::string& name, int tables);

bool shows(const ScreenFrame& frame, const std::string& text);

// The program in its terminal: every frame it shows goes through the emulated screen.
class Session {
 public:
  explicit Session(const ProgramSetup& setup) : program_(setup), screen_(kRows, kColumns) {}

  PtyProgram& program() { return program_; }

  struct Step {
    std::size_t bytes = 0;
    FrameChange change;
    std::size_t touchedCells = 0;
    BenchClock::time_point sent, lastByte;
    double milliseconds() const { return toMilliseconds(lastByte - sent); }
  };

  Step first(const std::string& expected) { return show(program_.started(), expected); }
  Step press(const std::string& key, const std::string& expected) {
    return show(program_.send(key), expected);
  }
  // ESC, the exit question, Y, and a clean end.
  void leave();

 private:
  Step show(BenchClock::time_point sent, const std::string& expected);

  PtyProgram program_;
  TerminalScreen screen_;
  ScreenFrame frame_;
};

void expectExit(PtyProgram& program);

// A row of figure, ratio, target and verdict.
std::vector<std::string> verdictRow(const std::string& what, double value, double target);

// The file system that holds path, by name.
std::string fileSystemOf(const std::string& path);
