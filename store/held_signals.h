#pragma once
// Every catchable signal whose default ends or stops the process (SIGTSTP included), held from
// hold() to release() (or the end of the object) and acted on only then: a write of the tax file
// is never left half done by a signal, and no stopped program keeps the file locked.
#include <signal.h>

class HeldSignals {
 public:
  HeldSignals() = default;
  ~HeldSignals() { release(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  void hold();
  void release();

 private:
  bool held_ = false;
  sigset_t saved_;
};
