#pragma once
// A program run on a pseudo-terminal of its own, 80 x 25, as a terminal emulator runs it: the
// test writes what the keyboard sends, reads what the program writes, and can hang the
// terminal up by closing its master side.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PtyOptions {
  std::vector<std::string> command;  // the program and its arguments
  std::string directory = ".";
  std::string term = "xterm-256color";
  bool ignoreHangUp = false;  // started with SIGHUP ignored, as nohup does
};

class PtySession {
 public:
  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }
  void send(std::string_view bytes);
  // Reads until text has come since the last mark; false when it has not within seconds.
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
  // The CPU time the program has used so far, from /proc.
  double cpuSeconds() const;

  struct Ending {
    int status;         // as waitpid gives it
    double seconds;     // from the call to the end
    double cpuSeconds;  // over the whole run
  };
  // Waits for the program to end, reading what it writes meanwhile unless told not to; nothing
  // when it is still running after seconds.
  std::optional<Ending> waitEnd(double seconds = 20, bool reading = true);

 private:
  // Reads what is there within timeoutMs; false when the master side has nothing more to give.
  bool readSome(int timeoutMs);

  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
  std::size_t mark_ = 0;
};

double secondsNow();
