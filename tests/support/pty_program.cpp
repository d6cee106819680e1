#include "tests/support/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

[[noreturn]] void becomeProgram(ProgramSetup setup, int master, int slave) {
  close(master);
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
  if (slave > 2) close(slave);
  if (setup.ignoreHangUp) signal(SIGHUP, SIG_IGN);
  if (chdir(setup.directory.c_str()) != 0) _exit(126);
  std::vector<char*> argv = pointers(setup.argv);
  std::vector<char*> environment = pointers(setup.environment);
  execve(argv[0], argv.data(), environment.data());
  _exit(127);
}

// The system call a blocked process is in and its arguments, from /proc/PID/syscall; empty
// while it runs.
std::vector<unsigned long long> blockedCall(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(file >> first) || first == "running") return {};
  std::vector<unsigned long long> call{std::stoull(first)};
  std::string argument;
  while (file >> argument) call.push_back(std::stoull(argument, nullptr, 16));
  return call;
}

bool waitsWithoutTimeout(const std::vector<unsigned long long>& call) {
  if (call.size() < 7) return false;
  const auto infinite = [](unsigned long long value) { return (value & 0xFFFFFFFF) == 0xFFFFFFFF; };
  const unsigned long long number = call[0];
  if (number == SYS_read) return call[1] == 0;  // from standard input
  if (number == SYS_ppoll) return call[3] == 0;
  if (number == SYS_pselect6) return call[5] == 0;
  if (number == SYS_epoll_pwait) return infinite(call[4]);
#ifdef SYS_poll
  if (number == SYS_poll) return infinite(call[3]);
#endif
#ifdef SYS_select
  if (number == SYS_select) return call[5] == 0;
#endif
#ifdef SYS_epoll_wait
  if (number == SYS_epoll_wait) return infinite(call[4]);
#endif
  return false;
}

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

}  // namespace

double secondsNow() {
  return std::chrono::duration<double>(PtyClock::now().time_since_epoch()).count();
}

std::vector<std::string> inheritedEnvironment(const std::string& term) {
  std::vector<std::string> env;
  bool asan = false;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    if (text.starts_with("TERM=") || text.starts_with("LINES=") || text.starts_with("COLUMNS="))
      continue;
    asan = asan || text.starts_with("ASAN_OPTIONS=");
    env.emplace_back(text);
  }
  env.push_back("TERM=" + term);
  // ncurses keeps its memory to the end; the leak checker would only report that.
  if (!asan) env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return env;
}

PtyProgram::PtyProgram(const ProgramSetup& setup) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(setup.rows);
  size.ws_col = static_cast<unsigned short>(setup.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) fail("openpty");
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  started_ = PtyClock::now();
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) becomeProgram(setup, master_, slave_);
}

PtyProgram::~PtyProgram() {
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (master_ >= 0) close(master_);
  close(slave_);
}

PtyClock::time_point PtyProgram::send(std::string_view bytes) {
  readCallsAtSend_ = readCalls();
  if (readCallsAtSend_ < 0 && !ended())
    throw std::runtime_error("no read count in /proc/" + std::to_string(pid_) + "/io");
  const PtyClock::time_point now = PtyClock::now();
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) fail("writing to the terminal");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return now;
}

std::size_t PtyProgram::readAvailable(std::string& into) {
  std::size_t total = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      total += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return total;  // EAGAIN: nothing more for now
  }
}

// Into output(); false once the terminal is hung up.
bool PtyProgram::readSome(int timeoutMs) {
  if (master_ < 0) return false;
  pollfd ready{master_, POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) > 0) readAvailable(output_);
  return true;
}

// The key is consumed, and the program sleeps until the next one. Bytes written to the master
// reach the slave's input later, from a kernel worker: until then the slave shows nothing unread
// and the program still sleeps in the wait before the key, so only a read call made since the
// key went in tells that it has arrived.
bool PtyProgram::waitingForKey() const {
  if (readCallsAtSend_ >= 0 && readCalls() <= readCallsAtSend_) return false;
  int unread = 0;
  if (ioctl(slave_, FIONREAD, &unread) != 0 || unread != 0) return false;
  return waitsWithoutTimeout(blockedCall(pid_));
}

// The program's read calls so far (syscr of /proc/PID/io), of any file; -1 once it is gone.
long long PtyProgram::readCalls() const {
  std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
  for (std::string line; std::getline(io, line);)
    if (line.rfind("syscr:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

PtyProgram::Frame PtyProgram::awaitFrame(std::chrono::milliseconds limit) {
  Frame frame{{}, PtyClock::now()};
  const PtyClock::time_point deadline = frame.lastByte + limit;
  for (;;) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, 1) > 0 && readAvailable(frame.bytes) > 0) {
      frame.lastByte = PtyClock::now();
      continue;
    }
    if (ended() || waitingForKey()) {
      // What it wrote before it went to sleep may still be in the terminal.
      if (readAvailable(frame.bytes) == 0) return frame;
      frame.lastByte = PtyClock::now();
      continue;
    }
    if (PtyClock::now() > deadline)
      throw std::runtime_error("the program showed no finished frame within " +
                               std::to_string(limit.count()) + " ms");
  }
}

std::string PtyProgram::collect(std::chrono::milliseconds span) {
  std::string bytes;
  const PtyClock::time_point end = PtyClock::now() + span;
  for (PtyClock::time_point now = PtyClock::now(); now < end; now = PtyClock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count()) + 1) > 0) readAvailable(bytes);
  }
  return bytes;
}

bool PtyProgram::waitFor(std::string_view text, double seconds) {
  const double end = secondsNow() + seconds;
  while (output_.find(text, mark_) == std::string::npos) {
    if (secondsNow() > end || !readSome(20)) return output_.find(text, mark_) != std::string::npos;
  }
  return true;
}

void PtyProgram::waitQuiet(double quietSeconds, double seconds) {
  const double end = secondsNow() + seconds;
  double lastOutput = secondsNow();
  std::size_t seen = output_.size();
  while (secondsNow() < end) {
    if (!readSome(10)) return;
    if (output_.size() != seen) {
      seen = output_.size();
      lastOutput = secondsNow();
    } else if (secondsNow() - lastOutput >= quietSeconds) {
      return;
    }
  }
}

void PtyProgram::hangUp() {
  close(master_);
  master_ = -1;
}

void PtyProgram::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) fail("resizing the terminal");
}

bool PtyProgram::blockedInWrite() const {
  const std::vector<unsigned long long> call = blockedCall(pid_);
  return !call.empty() && call[0] == SYS_write;
}

int PtyProgram::unreadInput() const {
  int unread = 0;
  if (ioctl(slave_, FIONREAD, &unread) != 0) fail("reading the terminal's input queue");
  return unread;
}

// Reaps the program once it has ended, with the CPU time of its whole run.
bool PtyProgram::reap() {
  if (ended_) return true;
  rusage usage{};
  const pid_t done = wait4(pid_, &status_, WNOHANG, &usage);
  if (done == 0 || (done < 0 && errno == EINTR)) return false;
  ended_ = true;
  cpuSecondsAtEnd_ = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return true;
}

bool PtyProgram::ended() { return reap(); }

int PtyProgram::exitStatus() { return waitEnd(std::numeric_limits<double>::infinity())->status; }

std::optional<PtyProgram::Ending> PtyProgram::waitEnd(double seconds, bool reading) {
  const double start = secondsNow(), end = start + seconds;
  while (!reap()) {
    if (secondsNow() >= end) return std::nullopt;
    // What it writes meanwhile must not fill the terminal and hold it up, unless that is the test.
    if (!reading || !readSome(1)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const Ending ending{status_, secondsNow() - start, cpuSecondsAtEnd_};
  if (reading) readToTheEnd(secondsNow() + 10);
  return ending;
}

// What the program wrote last may still be on its way to the master when it is reaped. A mark
// written to the slave after its end queues behind those bytes: once the mark has come, all
// of them have.
void PtyProgram::readToTheEnd(double until) {
  constexpr std::string_view kEndMark = "\x1B_pty-program-end\x1B\\";
  if (master_ < 0) return;
  const std::size_t from = output_.size();
  std::string_view left = kEndMark;
  std::size_t found = std::string::npos;
  while ((found = output_.find(kEndMark, from)) == std::string::npos) {
    if (secondsNow() > until) throw std::runtime_error("the program's last output never came");
    pollfd room{slave_, POLLOUT, 0};  // a full terminal is read from, not waited on
    if (!left.empty() && poll(&room, 1, 0) > 0) {
      const ssize_t n = write(slave_, left.data(), 1);  // one byte always fits the room
      if (n < 0 && errno != EINTR && errno != EAGAIN) fail("writing the end mark");
      if (n > 0) left.remove_prefix(static_cast<std::size_t>(n));
    }
    readSome(10);
  }
  output_.erase(found, kEndMark.size());
}

long PtyProgram::peakResidentKiB() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  throw std::runtime_error("no VmHWM for process " + std::to_string(pid_));
}

ProcessCost PtyProgram::cost() const {
  ProcessCost cost;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    std::string name;
    long value = 0;
    if (fields >> name >> value &&
        (name == "voluntary_ctxt_switches:" || name == "nonvoluntary_ctxt_switches:"))
      cost.contextSwitches += value;
  }
  clockid_t clock;
  timespec time{};
  if (clock_getcpuclockid(pid_, &clock) != 0 || clock_gettime(clock, &time) != 0)
    fail("reading the program's CPU time");
  cost.cpuNanoseconds = std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
  return cost;
}
