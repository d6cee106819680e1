#include "platform/terminal/terminal_signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/terminal/terminal_answers.h"

namespace terminal_signals {
namespace {

// How long the restore may wait for a terminal that reads nothing.
constexpr int kRestoreMs = 250;

// Those that end a process by default and come from outside. SIGXFSZ is the program's: paytable
// ignores it, so that a size limit gives the write error.
constexpr int kEndSignals[] = {
    SIGHUP,    SIGINT,  SIGTERM,   SIGPIPE, SIGALRM, SIGUSR1,
    SIGUSR2,   SIGPROF, SIGVTALRM, SIGIO,   SIGXCPU,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
// Those that dump core, most of them raised by a fault inside the program: the terminal is
// given back in the handler itself, and the signal raised again.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
                                 SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
constexpr int kEventSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

// What the handlers need: plain data, set up before the handlers go in.
volatile sig_atomic_t gOwned = 0;
volatile sig_atomic_t gEnding = 0;   // the end signal that came, 0 while none has
volatile sig_atomic_t gWriting = 0;  // output to the terminal under way
volatile sig_atomic_t gAnswersOwed = 0;
int gPipe[2] = {-1, -1};
termios gShellModes;
char gRestore[1024];
std::size_t gRestoreLength = 0;
struct sigaction gPrevious[NSIG];
bool gCaught[NSIG] = {};

int elapsedMs(const timespec& since) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int>((now.tv_sec - since.tv_sec) * 1000 +
                          (now.tv_nsec - since.tv_nsec) / 1000000);
}

// Async-signal-safe. The terminal's file is shared with the shell, so its flags are put back.
void writeWithin(const char* data, std::size_t length, int timeoutMs) {
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0) return;
  fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (length > 0) {
    const ssize_t n = write(STDOUT_FILENO, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int left = timeoutMs - elapsedMs(start);
    if ((n < 0 && errno != EAGAIN) || left <= 0) break;
    pollfd fd{STDOUT_FILENO, POLLOUT, 0};
    poll(&fd, 1, left);
  }
  fcntl(STDOUT_FILENO, F_SETFL, flags);
}

// Async-signal-safe: read and dropped until the fence's answer, for a bounded time.
void dropAnswersOwed() {
  if (!gAnswersOwed) return;
  gAnswersOwed = 0;
  FenceScan fence;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int left = kAnswerWaitMs; left > 0; left = kAnswerWaitMs - elapsedMs(start)) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&fd, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    char buffer[256];
    const ssize_t n = ready > 0 ? read(STDIN_FILENO, buffer, sizeof buffer) : 0;
    if (n <= 0 || fence.feed(buffer, n)) break;
  }
  tcflush(STDIN_FILENO, TCIFLUSH);
}

void restore() {
  gOwned = 0;
  writeWithin(gRestore, gRestoreLength, kRestoreMs);
  dropAnswersOwed();
  tcsetattr(STDIN_FILENO, TCSANOW, &gShellModes);
}

// For a crash, and for exit() called with the terminal still set up.
void restoreIfOwned() {
  if (gOwned) restore();
}

void notify(int signal) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signal);
  if (write(gPipe[1], &byte, 1) < 0) {
    // A full pipe already holds news that the console will act on.
  }
  errno = savedErrno;
}

// A hang-up ends as a terminal that has gone away does.
int endStatus(int signal) { return signal == SIGHUP ? 1 : 128 + signal; }

void onEndSignal(int signal) {
  if (gEnding == 0) gEnding = signal;
  if (gWriting) {
    giveBackNow();
    _exit(endStatus(signal));
  }
  notify(signal);
}

void onCrashSignal(int signal) {
  restoreIfOwned();
  sigaction(signal, &gPrevious[signal], nullptr);
  raise(signal);  // delivered on return, to whatever handled it before us
}

// A handler for a stack overflow needs a stack of its own.
void ensureAlternateStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  static std::array<char, 64 * 1024> stack;
  stack_t ours{};
  ours.ss_sp = stack.data();
  ours.ss_size = stack.size();
  sigaltstack(&ours, nullptr);
}

void install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  for (int crash : kCrashSignals) sigdelset(&action.sa_mask, crash);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

// A signal ignored by whoever started us (nohup) stays ignored.
void catchUnlessIgnored(int signal, void (*handler)(int)) {
  sigaction(signal, nullptr, &gPrevious[signal]);
  if (gPrevious[signal].sa_handler == SIG_IGN) return;
  install(signal, handler, SA_RESTART);
  gCaught[signal] = true;
}

}  // namespace

void prepare(const termios& shellModes, const std::string& restore) {
  // A handler may give the terminal back at any moment: never from half a copy.
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  gShellModes = shellModes;
  gRestoreLength = std::min(restore.size(), sizeof gRestore);
  std::memcpy(gRestore, restore.data(), gRestoreLength);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void setAnswersOwed(bool owed) { gAnswersOwed = owed; }

void catchAll() {
  if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  gEnding = 0;
  for (int signal : kEndSignals) catchUnlessIgnored(signal, onEndSignal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) catchUnlessIgnored(signal, onEndSignal);
  for (int signal : kEventSignals) catchUnlessIgnored(signal, notify);
  ensureAlternateStack();
  for (int signal : kCrashSignals) {
    sigaction(signal, nullptr, &gPrevious[signal]);
    install(signal, onCrashSignal, SA_ONSTACK);
    gCaught[signal] = true;
  }
  static bool atExitRegistered = false;
  if (!atExitRegistered) std::atexit(restoreIfOwned);
  atExitRegistered = true;
}

void releaseAll() {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (gCaught[signal]) sigaction(signal, &gPrevious[signal], nullptr);
    gCaught[signal] = false;
  }
  for (int& fd : gPipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int wakeDescriptor() { return gPipe[0]; }

Pending take() {
  Pending pending;
  unsigned char signals[32];
  ssize_t n;
  while ((n = read(gPipe[0], signals, sizeof signals)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      const int signal = signals[i];
      if (signal == SIGWINCH)
        pending.resized = true;
      else if (signal == SIGTSTP)
        pending.stop = true;
      else if (signal == SIGCONT)
        pending.continued = true;
      else if (signal == SIGHUP)
        pending.hungUp = true;
      else
        pending.end = signal;
    }
  }
  return pending;
}

void setOwned(bool owned) { gOwned = owned; }

void giveBackNow() {
  tcflush(STDOUT_FILENO, TCOFLUSH);
  restore();
}

namespace {

struct ProcessIds {
  pid_t parent = 0, group = 0, session = 0;
};

bool readIds(const char* pid, ProcessIds& ids) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
  std::FILE* file = std::fopen(path, "re");
  if (file == nullptr) return false;
  char line[1024];
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  // The name in parentheses may hold anything, a ')' among it; the fields follow the last one.
  const char* fields = read ? std::strrchr(line, ')') : nullptr;
  return fields &&
         std::sscanf(fields, ") %*c %d %d %d", &ids.parent, &ids.group, &ids.session) == 3;
}

}  // namespace

bool canStop() {
  const pid_t group = getpgrp(), session = getsid(0);
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return true;  // the stop itself then tells
  bool can = false;
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    ProcessIds member, parent;
    if (!readIds(entry->d_name, member) || member.group != group) continue;
    char parentPid[16];
    std::snprintf(parentPid, sizeof parentPid, "%d", member.parent);
    if (readIds(parentPid, parent) && parent.group != group && parent.session == session) {
      can = true;
      break;
    }
  }
  closedir(proc);
  return can;
}

void stopHere() {
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  install(SIGTSTP, notify, SA_RESTART);
}

OutputSection::OutputSection() : previous_(gWriting) { gWriting = 1; }
OutputSection::~OutputSection() { gWriting = previous_; }
bool OutputSection::wanted() const { return gEnding == 0; }

}  // namespace terminal_signals
