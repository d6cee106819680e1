#pragma once
// A program run on a pseudo-terminal of its own and watched from outside, as its terminal sees
// it: the keyboard's bytes in, what it writes out, when it has finished a frame and waits for a
// key, what it costs, and the terminal resized or hung up under it.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using PtyClock = std::chrono::steady_clock;

double secondsNow();

struct ProgramSetup {
  std::vector<std::string> argv;
  std::vector<std::string> environment;  // NAME=VALUE, the whole environment
  std::string directory = ".";
  int rows = 25;
  int columns = 80;
  bool ignoreHangUp = false;  // started with SIGHUP ignored, as nohup does
};

// Our own environment for the program, with this terminal type and no size overrides.
std::vector<std::string> inheritedEnvironment(const std::string& term);

// What the kernel counts for a process: context switches (each wake-up from a wait ends in one)
// and CPU time.
struct ProcessCost {
  long contextSwitches = 0;
  std::int64_t cpuNanoseconds = 0;
  double cpuSeconds() const { return static_cast<double>(cpuNanoseconds) / 1e9; }
};

class PtyProgram {
 public:
  // Starts the program; started() is the moment just before the fork.
  explicit PtyProgram(const ProgramSetup& setup);
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  PtyClock::time_point started() const { return started_; }
  pid_t pid() const { return pid_; }

  // Types bytes as the keyboard would; the time they went in.
  PtyClock::time_point send(std::string_view bytes);

  // What the program writes until it has taken what was sent (a read call since), has no input
  // left unread, waits for the next key with no timeout and has nothing more on its way, or has
  // ended. Throws when that takes longer than the limit.
  struct Frame {
    std::string bytes;
    PtyClock::time_point lastByte;  // or the call's start when nothing came
  };
  Frame awaitFrame(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Collects everything written for the given time, however the program is doing.
  std::string collect(std::chrono::milliseconds span);

  // What these read is kept in output(), from the start or since a mark.
  // Reads until text has come since the mark; false when it has not within seconds.
  bool waitFor(std::string_view text, double seconds = 20);
  // Reads until the program has written nothing for quietSeconds.
  void waitQuiet(double quietSeconds = 0.15, double seconds = 20);
  void mark() { mark_ = output_.size(); }
  std::string sinceMark() const { return output_.substr(mark_); }
  const std::string& output() const { return output_; }

  // Closes the master side: the terminal is gone.
  void hangUp();
  // Gives the terminal a new size, as a terminal window does when it is resized.
  void resize(int rows, int columns);
  // True while the program waits in a write to its terminal, as when the terminal reads nothing.
  bool blockedInWrite() const;
  // Bytes sent that nobody has read yet: what a shell would get after the program.
  int unreadInput() const;

  bool ended();
  int exitStatus();  // waits for the end, reading; the raw wait status
  struct Ending {
    int status;         // as waitpid gives it
    double seconds;     // from the call to the end
    double cpuSeconds;  // over the whole run
  };
  // Waits for the end, reading what it writes meanwhile, to its last byte, unless told not to;
  // nothing when it is still running after seconds.
  std::optional<Ending> waitEnd(double seconds = 20, bool reading = true);
  long peakResidentKiB() const;  // VmHWM so far
  ProcessCost cost() const;

 private:
  bool waitingForKey() const;
  long long readCalls() const;
  std::size_t readAvailable(std::string& into);
  bool readSome(int timeoutMs);
  void readToTheEnd(double until);
  bool reap();

  PtyClock::time_point started_;
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  long long readCallsAtSend_ = -1;  // none sent yet
  bool ended_ = false;
  int status_ = 0;
  double cpuSecondsAtEnd_ = 0;
  std::string output_;
  std::size_t mark_ = 0;
};
