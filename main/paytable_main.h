#pragma once
// The whole program as main runs it: a command, or the screen on the real terminal.
#include <functional>
#include <memory>

#include "platform/pc/console.h"

class TerminalConsole;

// Puts a console of a test's own between the terminal and the machine.
using ConsoleWrapper = std::function<std::unique_ptr<Console>(TerminalConsole&)>;

int paytableMain(int argc, char** argv, const ConsoleWrapper& wrap = nullptr);
