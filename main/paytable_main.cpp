#include "main/paytable_main.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/paytable.h"
#include "app/program.h"
#include "app/startup.h"
#include "commands/commands.h"
#include "platform/pc/machine.h"
#include "platform/pc/run_end.h"
#include "platform/terminal/terminal_console.h"
#include "platform/text/printable.h"

namespace {

// What the undoing of an interrupted write did is said once the terminal is back.
int runOnTheTerminal(int argc, char** argv, const ConsoleWrapper& wrap, std::string& message,
                     std::vector<std::string>& notices) {
  TerminalConsole terminal;
  std::unique_ptr<Console> wrapper = wrap ? wrap(terminal) : nullptr;
  Machine machine(wrapper ? *wrapper : terminal, terminal.monochrome());
  Paytable app(machine);
  struct Collect {
    Paytable& app;
    std::vector<std::string>& notices;
    ~Collect() { notices = app.TaxFile.takeNotices(); }
  } collect{app, notices};
  return RunProgram(app, commandLineText(argc, argv), message);
}

}  // namespace

int paytableMain(int argc, char** argv, const ConsoleWrapper& wrap) {
  // Past a file-size limit a write then fails with a message instead of killing the program
  // with the terminal still raw.
  std::signal(SIGXFSZ, SIG_IGN);
  // A command works without a terminal: the screen is never opened for it.
  if (isCommandLine(argc, argv)) return runCommand({argv + 1, argv + argc}, PAYTABLE_VERSION);
  std::string message;
  std::vector<std::string> notices;
  int status = 1;
  try {
    status = runOnTheTerminal(argc, argv, wrap, message, notices);
  } catch (const Terminated& terminated) {
    status = 128 + terminated.signal;
  } catch (const std::exception& error) {
    message = std::string("paytable: ") + error.what();
    status = 1;
  }
  // The console is gone by now, so the terminal is back in its own mode for the message; bytes
  // from outside (a path, TERM) are shown escaped, never as controls.
  for (const std::string& notice : notices)
    std::fprintf(stderr, "paytable: %s\n", printableName(notice).c_str());
  if (!message.empty()) std::fprintf(stderr, "%s\n", printableName(message).c_str());
  return status;
}
