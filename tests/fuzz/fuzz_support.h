#pragma once
// What the fuzz targets share: a failed invariant stops the run as a crash, and a scratch
// directory on a memory file system where there is one.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/pc/machine.h"
#include "tests/support/scripted_console.h"

// Stops the run as a crash, naming the invariant that failed.
#define FUZZ_CHECK(holds) ((holds) ? (void)0 : ::fuzz::fail(#holds, __FILE__, __LINE__))

namespace fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, what);
  __builtin_trap();
}

// One directory for the whole run of a target, removed when it ends.
inline const std::string& scratchDirectory() {
  static const std::string dir = [] {
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/paytable-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    static std::string removed;
    removed = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed, ignored);
    });
    return pattern;
  }();
  return dir;
}

// A machine for targets that draw nothing: one for the whole run, as it costs more to build
// than most inputs take.
inline Machine& machine() {
  static ScriptedConsole console;
  static Machine machine(console, false);
  return machine;
}

}  // namespace fuzz
