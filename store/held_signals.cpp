#include "store/held_signals.h"

#include <pthread.h>

namespace {

// Those a fault inside the program raises cannot wait; those whose default is to do nothing
// need not.
bool heldBack(int signal) {
  switch (signal) {
    case SIGKILL:
    case SIGSTOP:
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGSYS:
    case SIGABRT:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
      return false;
    default:
      return true;
  }
}

}  // namespace

void HeldSignals::hold() {
  if (held_) return;
  held_ = true;
  sigset_t held;
  sigemptyset(&held);
  for (int signal = 1; signal < NSIG; ++signal)
    if (heldBack(signal)) sigaddset(&held, signal);
  pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

void HeldSignals::release() {
  if (!held_) return;
  held_ = false;
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}
