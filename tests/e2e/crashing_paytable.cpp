// paytable as its main runs it, on a console that crashes the program when Ctrl-\ is typed:
// what a crash leaves of the terminal, for the terminal tests only.
// Usage: crashing_paytable segv|abort|trap [DATA-DIRECTORY]
//   segv   a store to an address that is not mapped
//   abort  std::abort
//   trap   an illegal instruction
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "main/paytable_main.h"
#include "platform/terminal/terminal_console.h"
#include "tests/support/forwarding_console.h"

namespace {

constexpr KeyCode kCrashKey = 28;  // Ctrl-\, refused by paytable itself

[[noreturn]] void crash(const std::string& how) {
  if (how == "abort") std::abort();
  if (how == "trap") __builtin_trap();
  *reinterpret_cast<volatile int*>(std::uintptr_t{16}) = 1;
  std::abort();
}

class CrashingConsole final : public ForwardingConsole {
 public:
  CrashingConsole(Console& terminal, std::string how)
      : ForwardingConsole(terminal), how_(std::move(how)) {}
  KeyCode readKey() override {
    KeyCode key = ForwardingConsole::readKey();
    if (key == kCrashKey) crash(how_);
    return key;
  }

 private:
  std::string how_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: crashing_paytable segv|abort|trap [DATA-DIRECTORY]\n");
    return 2;
  }
  const std::string how = argv[1];
  // The crash mode stands where the program's name stands for paytable.
  return paytableMain(argc - 1, argv + 1, [&](TerminalConsole& terminal) {
    return std::make_unique<CrashingConsole>(terminal, how);
  });
}
