/*
 * Holds what the commands share: naming and opening the tax file, waiting for its lock, and
 * writing to the output and error streams. openCommandTaxFile installs the wait callback before it
 * opens the file, so waits during the open count against the limit too, and passes the store's
 * notices to the error stream. Output failures become exceptions, and a command must end with
 * flushOut, because buffered text may fail only then.
 */
#include "commands/command_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "commands/csv.h"
#include "platform/files/hostpath.h"
#include "platform/files/system_error.h"
#include "platform/text/printable.h"
#include "store/taxrecord.h"
#include "store/taxstore.h"

namespace {

// An empty directory leaves the bare file name. A bare drive such as "C:" gets no separator, since
// "C:\" would mean the drive's root instead of its current directory.
bool endsInSeparator(std::string_view dir) {
  if (dir.empty()) return true;
  const char last = dir.back();
  const bool bareDrive = dir.size() == 2 && last == ':';
  return last == '/' || last == '\\' || bareDrive;
}

// Reads errno, so it must be called directly after the failed stream call.
[[noreturn]] void outputFailed() {
  throw SystemError("cannot write", "standard output", std::strerror(errno));
}

}  // namespace

std::string commandTaxFileName(std::string_view dir) {
  std::string name(dir);
  // The separator the directory already uses, so that C:\DATA gets a backslash.
  if (!endsInSeparator(dir)) name += dir.find('\\') != std::string_view::npos ? '\\' : '/';
  return name + std::string(kTaxFileName);
}

// The limit covers every wait of the command together: a new wait starts from what the ones
// before it took.
void waitForCommand(TaxStore& file, const CommandIo& io, long long limitMs) {
  struct Spent {
    long long before = 0, last = 0;
    bool said = false;
  };
  // Shared because the callback outlives this function: the totals must last from one wait to the
  // next, even if the callback is copied.
  auto spent = std::make_shared<Spent>();
  file.setLockWait([&file, io, limitMs, spent](std::chrono::milliseconds waited) {
    // A wait time lower than the last one shows that a new wait began. With a limit of 5000, a
    // first wait of 3000 ms leaves 2000 for the second. A negative limit never ends the wait.
    if (waited.count() < spent->last) {  // a new wait
      spent->before += spent->last;
      spent->said = false;
    }
    spent->last = waited.count();
    if (limitMs >= 0 && spent->before + waited.count() >= limitMs) return false;
    if (waited >= std::chrono::seconds(1) && !spent->said)
      report(io, "waiting: another program holds " + file.name());
    spent->said = spent->said || waited >= std::chrono::seconds(1);
    std::this_thread::sleep_for(kLockRetry);
    return true;
  });
}

int openCommandTaxFile(TaxStore& file, std::string_view dir, const CommandIo& io, bool writable,
                       long long waitMs) {
  const std::string name = commandTaxFileName(dir);
  const std::string root = io.driveRoot;
  waitForCommand(file, io, waitMs);
  try {
    file.open(hostPath(name, root), name, writable, [name, root] { return hostPath(name, root); });
  } catch (...) {
    // Notices gathered before the failure are still shown, then the original exception goes on.
    for (const std::string& notice : file.takeNotices()) report(io, notice);
    throw;
  }
  const std::vector<std::string> notices = file.takeNotices();
  for (const std::string& notice : notices) report(io, notice);
  return static_cast<int>(notices.size());
}

void report(const CommandIo& io, std::string_view message) {
  std::fprintf(io.err, "paytable: %s\n", printableName(message).c_str());
  std::fflush(io.err);
}

void writeOut(const CommandIo& io, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), io.out) != text.size()) outputFailed();
}

void flushOut(const CommandIo& io) {
  // ferror also catches a failure from an earlier write, which a successful fflush would not
  // reveal.
  if (std::fflush(io.out) != 0 || std::ferror(io.out)) outputFailed();
}
