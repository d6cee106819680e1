/*
 * Starts a program on a pseudo-terminal and drives it from the master side, which is set
 * non-blocking. Output is taken in by readSome alone, which appends it to output_; waitFor
 * searches that text from mark_ on, so a test marks first and then sends the keys whose answer it
 * looks for. The child may be reaped only once: waitEnd sets ended_ when it has done so, and the
 * destructor kills and reaps only while ended_ is unset.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

// The environment of the program: ours, with the terminal type given and no size overrides.
std::vector<std::string> childEnvironment(const std::string& term) {
  std::vector<std::string> env;
  bool asan = false;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    // The old TERM must go, not just be followed by the new one: with two entries of one name, a
    // lookup commonly finds the first.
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

// The pointers lead into the strings' own buffers, so texts must outlive the result and stay
// unchanged. execve finds the end of the list by the null.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

double secondsNow() {
  using namespace std::chrono;
  // A steady clock, so that setting the system's time cannot stretch or cut a wait; only
  // differences between two values mean anything.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

PtySession::PtySession(const PtyOptions& options) {
  std::vector<std::string> command = options.command;
  std::vector<std::string> env = childEnvironment(options.term);
  // Built before the fork, so that the child allocates nothing between fork and execve.
  std::vector<char*> argv = pointers(command), envp = pointers(env);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid_ == 0) {
    // An ignored signal stays ignored across execve, so the program starts with it so.
    if (options.ignoreHangUp) ::signal(SIGHUP, SIG_IGN);
    // Status 126 means the directory could not be entered, 127 that the program could not be
    // executed.
    if (::chdir(options.directory.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

void PtySession::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    // EAGAIN means that the terminal has no room for more input now; the same bytes are tried
    // again until the program has read some.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0)
      throw std::runtime_error(std::string("writing to the terminal: ") + std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool PtySession::readSome(int timeoutMs) {
  if (master_ < 0) return false;
  pollfd fd{master_, POLLIN, 0};
  // A timeout or an interrupted poll also gives true: it says that the terminal is still open, not
  // that bytes came. waitQuiet therefore compares sizes.
  if (::poll(&fd, 1, timeoutMs) <= 0) return true;
  char buffer[4096];
  ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n > 0) {
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  return false;  // EIO: the program's side is closed
}

bool PtySession::waitFor(std::string_view text, double seconds) {
  const double end = secondsNow() + seconds;
  // Each round searches from the mark again, not just the new bytes, so a text split between two
  // reads is found.
  while (output_.find(text, mark_) == std::string::npos) {
    if (secondsNow() > end || !readSome(20)) return output_.find(text, mark_) != std::string::npos;
  }
  return true;
}

// Any output restarts the quiet time: with 0.15 s asked for and output last seen at 0.10 s, the
// return comes at about 0.25 s. Reaching the limit returns in the same way, so the caller cannot
// tell the two apart.
void PtySession::waitQuiet(double quietSeconds, double seconds) {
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

void PtySession::hangUp() {
  ::close(master_);
  // With -1, readSome reports the end at once and the destructor does not close the descriptor a
  // second time.
  master_ = -1;
}

void PtySession::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0)
    throw std::runtime_error(std::string("resizing the terminal: ") + std::strerror(errno));
}

// /proc/PID/syscall starts with the number of the call the process waits in ("running" while
// it runs).
bool PtySession::blockedInWrite() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/syscall");
  long call = -1;
  // The word "running" does not parse as a number, so the extraction fails and the answer is
  // false.
  return (in >> call) && call == SYS_write;
}

double PtySession::cpuSeconds() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  // The name may itself hold spaces or parentheses, so the fields are counted from the last
  // closing one. At 100 ticks a second, a utime of 150 and a stime of 50 give 2.0 s.
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // After the name in parentheses: state is field 3; utime and stime are fields 14 and 15.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stol(field);
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::optional<PtySession::Ending> PtySession::waitEnd(double seconds, bool reading) {
  const double start = secondsNow(), end = start + seconds;
  while (secondsNow() < end) {
    int status = 0;
    rusage usage{};
    // WNOHANG returns 0 at once while the program runs, which leaves the loop free to read its
    // output.
    pid_t done = ::wait4(pid_, &status, WNOHANG, &usage);
    if (done == pid_) {
      ended_ = true;
      auto cpu = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
      return Ending{status, secondsNow() - start, cpu(usage.ru_utime) + cpu(usage.ru_stime)};
    }
    // What it writes meanwhile must not fill the terminal and hold it up, unless that is the test.
    if (!reading || !readSome(1)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}
