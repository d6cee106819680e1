#pragma once
// The ways a run ends before main returns on its own. Each unwinds to main, which restores
// the terminal first.
#include <stdexcept>

// The program ends as the operator asked (ESC in the path dialog, Y at the exit question).
struct ProgramEnd {
  int status = 0;
};

// The terminal is gone (EOF, EIO, hang-up): end at once, write nothing.
struct InputClosed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A signal from outside that ends a process (SIGTERM, SIGINT and the like) ends the run in order:
// main restores the terminal and ends with status 128 + signal.
struct Terminated {
  int signal = 0;
};
