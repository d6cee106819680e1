#pragma once
// A program run in a pseudo-terminal of its own and watched from outside, as its terminal sees
// it: what it writes, when it has finished a frame and waits for a key, and what it costs.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using BenchClock = std::chrono::steady_clock;

struct ProgramSetup {
  std::vector<std::string> argv;
  std::vector<std::string> environment;  // NAME=VALUE, the whole environment
  std::string directory;
  int rows = 25;
  int columns = 80;
};

// What the kernel counts for a process: context switches (each wake-up from a wait ends in one)
// and CPU time.
struct ProcessCost {
  long contextSwitches = 0;
  std::int64_t cpuNanoseconds = 0;
};

class PtyProgram {
 public:
  // Starts the program; started() is the moment just before the fork.
  explicit PtyProgram(const ProgramSetup& setup);
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  BenchClock::time_point started() const { return started_; }
  pid_t pid() const { return pid_; }

  // Types bytes as the keyboard would; the time they went in.
  BenchClock::time_point send(std::string_view bytes);

  // What the program writes until it has taken what was sent (a read call since), has no input
  // left unread, waits for the next key with no timeout and has nothing more on its way, or has
  // ended. Throws when that takes longer than the limit.
  struct Frame {
    std::string bytes;
    BenchClock::time_point lastByte;  // or the call's start when nothing came
  };
  Frame awaitFrame(std::chrono::milliseconds limit = std::chrono::seconds(10));

  // Collects everything written for the given time, however the program is doing.
  std::string collect(std::chrono::milliseconds span);

  bool ended();
  int exitStatus();              // waits for the end; the raw wait status
  long peakResidentKiB() const;  // VmHWM so far
  ProcessCost cost() const;

 private:
  bool waitingForKey() const;
  long long readCalls() const;
  std::size_t readAvailable(std::string& into);

  BenchClock::time_point started_;
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  long long readCallsAtSend_ = -1;  // none sent yet
  bool ended_ = false;
  int status_ = 0;
};
