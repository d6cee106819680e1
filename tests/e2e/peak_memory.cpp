// Runs a command with the standard streams it is given and reports its peak resident memory, as
// wait4 gives it, and how it ended; a command still running after the limit is killed.
//   peak_memory RESULT-FILE SECONDS COMMAND [ARGUMENT...]
// RESULT-FILE gets "<status> <peak KiB>": the exit status, 128 + a signal, or "timeout".
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: peak_memory RESULT-FILE SECONDS COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const auto limit = std::chrono::milliseconds(static_cast<long long>(std::atof(argv[2]) * 1000));
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    execv(argv[3], argv + 3);
    std::perror(argv[3]);
    _exit(127);
  }
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  rusage usage{};
  bool timedOut = false;
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() - start > limit) {
      timedOut = true;
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::string ended = timedOut            ? "timeout"
                            : WIFEXITED(status) ? std::to_string(WEXITSTATUS(status))
                                                : std::to_string(128 + WTERMSIG(status));
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out, "%s %ld\n", ended.c_str(), usage.ru_maxrss);
  return std::fclose(out) == 0 ? 0 : 1;
}
