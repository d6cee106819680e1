// paytable as its main runs it, on a console that crashes the program when Ctrl-\ is typed:
// what a crash leaves of the terminal, for the terminal tests only.
// Usage: crashing_paytable segv|abort|trap [DATA-DIRECTORY]
//   segv   a store to an address that is not mapped
//   abort  std::abort
//   trap   an illegal instruction
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/paytable.h"
#include "app/program.h"
#include "app/startup.h"
#include "platform/pc/machine.h"
#include "platform/pc/run_end.h"
#include "platform/terminal/terminal_console.h"

namespace {

constexpr KeyCode kCrashKey = 28;  // Ctrl-\, refused by paytable itself

[[noreturn]] void crash(const std::string& how) {
  if (how == "abort") std::abort();
  if (how == "trap") __builtin_trap();
  *reinterpret_cast<volatile int*>(std::uintptr_t{16}) = 1;
  std::abort();
}

class CrashingConsole final : public Console {
 public:
  CrashingConsole(TerminalConsole& terminal, std::string how)
      : terminal_(terminal), how_(std::move(how)) {}
  void present(const VideoFrame& frame) override { terminal_.present(frame); }
  KeyCode readKey() override {
    KeyCode key = terminal_.readKey();
    if (key == kCrashKey) crash(how_);
    return key;
  }
  void cue(std::span<const Tone> tones) override { terminal_.cue(tones); }
  void bell() override { terminal_.bell(); }

 private:
  TerminalConsole& terminal_;
  std::string how_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: crashing_paytable segv|abort|trap [DATA-DIRECTORY]\n");
    return 2;
  }
  std::string message;
  int status = 1;
  try {
    TerminalConsole terminal;
    CrashingConsole console(terminal, argv[1]);
    Machine machine(console, terminal.monochrome());
    Paytable app(machine);
    status = RunProgram(app, commandLineText(argc - 1, argv + 1), message);
  } catch (const Terminated& terminated) {
    status = 128 + terminated.signal;
  } catch (const std::exception& error) {
    message = std::string("paytable: ") + error.what();
  }
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  return status;
}
