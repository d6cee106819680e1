#pragma once
// An operating-system error on one of the files; main prints
// "paytable: <what>: <file>: <reason>" and ends with status 1.
#include <stdexcept>
#include <string>
#include <utility>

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
