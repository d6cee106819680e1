#pragma once
// The console on the real terminal of standard input and output. Only one exists at a time:
// it takes the terminal over when constructed and gives it back as it found it when destroyed,
// when a signal ends or stops the run and, as far as can be done, when the program crashes. A
// terminal that reads nothing never holds up an end.
#include <memory>

#include "platform/pc/console.h"

class TerminalConsole final : public Console {
 public:
  // Throws std::runtime_error, with a message for the operator, when there is no terminal to
  // work with (not a terminal, unknown TERM, one that cannot position the cursor, no UTF-8
  // locale).
  TerminalConsole();
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // True when the terminal has no colours: the machine on it is then a monochrome one.
  bool monochrome() const;

  void present(const VideoFrame& frame) override;
  // Throws InputClosed when the terminal has gone or hung up, Terminated when another signal
  // that ends a process came.
  KeyCode readKey() override;
  std::optional<KeyCode> readKeyWithin(int timeoutMs) override;
  void cue(std::span<const Tone> tones) override;
  void bell() override;

 private:
  class Terminal;
  std::unique_ptr<Terminal> terminal_;
};
