// Runs a command with the standard streams it is given and reports, as wait4 gives them, how it
// ended, its peak resident memory and its page faults, with the time from its start to its end;
// a command still running after the limit is killed.
//   measured_run RESULT-FILE SECONDS COMMAND [ARGUMENT...]
// RESULT-FILE gets "<status> <peak KiB> <page faults> <milliseconds>": the exit status, 128 + a
// signal, or "timeout". A small process of its own, so that what the caller holds never counts
// in the command's peak.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: measured_run RESULT-FILE SECONDS COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const int limitMs = static_cast<int>(std::atof(argv[2]) * 1000);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    execv(argv[3], argv + 3);
    std::perror(argv[3]);
    _exit(127);
  }
  // The end is waited for in the kernel, so that the time is not a polling interval's.
  const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  pollfd ended{process, POLLIN, 0};
  const bool timedOut = process >= 0 && poll(&ended, 1, limitMs) == 0;
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const std::string how = timedOut            ? "timeout"
                          : WIFEXITED(status) ? std::to_string(WEXITSTATUS(status))
                                              : std::to_string(128 + WTERMSIG(status));
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out, "%s %ld %ld %.3f\n", how.c_str(), usage.ru_maxrss,
               usage.ru_minflt + usage.ru_majflt, ms);
  return std::fclose(out) == 0 ? 0 : 1;
}
