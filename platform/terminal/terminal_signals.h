#pragma once
// The signals of the terminal console, and giving the terminal back in a hurry: from a signal
// handler, or within a bounded time when the terminal reads nothing. One console at a time.
#include <termios.h>

#include <string>

namespace terminal_signals {

// The terminal as the console found it, and the bytes that undo what the console set up; called
// again whenever they change.
void prepare(const termios& shellModes, const std::string& restore);

// Whether the terminal still owes answers to the console's questions, which a restore in a
// hurry then reads and drops for a bounded time, so that the shell does not get them.
void setAnswersOwed(bool owed);

// Catches every signal that ends a process by default (but SIGXFSZ, left to the program), the
// crash signals, SIGWINCH, SIGTSTP and SIGCONT; signals ignored at start stay ignored. Throws
// std::runtime_error when the pipe that carries them cannot be made.
void catchAll();
void releaseAll();

// Readable when a signal has come.
int wakeDescriptor();

struct Pending {
  int end = 0;  // a signal that ends the run (not SIGHUP)
  bool hungUp = false;
  bool stop = false;  // SIGTSTP
  bool continued = false;
  bool resized = false;
};
Pending take();

// Whether the terminal is set up as the console wants it, so that a crash must give it back.
void setOwned(bool owned);

// Drops queued output, writes the restore without waiting long for the terminal, drops the
// answers still owed, and puts the terminal's modes back. Async-signal-safe.
void giveBackNow();

// Whether a stop can happen: some member of the process group has its parent in another group of
// the session (a shell with job control). The kernel drops a stop of an orphaned group, and a
// shell ignores SIGTSTP there: so does the console.
bool canStop();

// Stops the process as SIGTSTP's default would; returns once it is continued, or at once where
// the stop did not happen.
void stopHere();

// Output to the terminal is under way while one exists. An end signal that comes meanwhile
// ends the program at once, since the write may never finish; once one has come, the console
// draws nothing more (wanted() is false) and ends at its next read.
class OutputSection {
 public:
  OutputSection();
  ~OutputSection();
  OutputSection(const OutputSection&) = delete;
  OutputSection& operator=(const OutputSection&) = delete;
  bool wanted() const;

 private:
  int previous_;
};

}  // namespace terminal_signals
