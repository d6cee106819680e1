#pragma once
// The ways a run ends before main returns on its own. Each unwinds to main, which restores
// the terminal first.
#include <stdexcept>
#include <string>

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

// A scripted keyboard ran out of keys: the test drove the program further than it meant to.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("scripted keyboard ran out of keys") {}
};

// An operating-system error on one of the files; main prints
// "paytable: <what>: <file>: <reason>" and ends with status 1.
struct SystemError : std::runtime_error {
  SystemError(std::string what, std::string file, std::string reason)
      : std::runtime_error(what + ": " + file + ": " + reason),
        action(std::move(what)),
        file(std::move(file)),
        reason(std::move(reason)) {}
  std::string action;
  std::string file;
  std::string reason;
};
