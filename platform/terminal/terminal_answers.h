#pragma once
// What the terminal says of the cursor it had before the console took it over: the questions
// asked at start-up, their answers, and the bytes that give that cursor back. Pure.
#include <string>
#include <string_view>

// The cursor style (DECRQSS for DECSCUSR), blinking (DECRQM 12) and, last, the primary device
// attributes, which nearly every terminal answers: once that answer is in, no other is owed.
inline constexpr std::string_view kTerminalQuestions = "\x1BP$q q\x1B\\\x1B[?12$p\x1B[c";

// How long an end waits for answers still owed, at most.
inline constexpr int kAnswerWaitMs = 50;

struct TerminalAnswer {
  enum class Kind { kNone, kCursorStyle, kBlinking, kFence };
  Kind kind = Kind::kNone;
  int value = -1;  // DECSCUSR's number or DECRQM's state; -1 where the terminal does not know it
};

// What one whole control sequence or string from the terminal answers; kNone for anything else.
TerminalAnswer terminalAnswer(std::string_view sequence);

class TerminalAnswers {
 public:
  // True when the answer changes what cursorRestore gives.
  bool take(const TerminalAnswer& answer);
  bool fenceOwed() const { return fenceOwed_; }
  // The terminal has had its time: no answer is waited for again.
  void stopWaiting() { fenceOwed_ = false; }
  // What gives the cursor back after cnorm: DECSCUSR with the terminal's own number and
  // blinking as it was; fallback where the terminal did not tell its style.
  std::string cursorRestore(std::string_view fallback) const;

 private:
  int style_ = -1;
  int blinking_ = -1;
  bool fenceOwed_ = true;
};

// Finds the fence's answer in bytes read a piece at a time, with no memory of its own to
// allocate: for a signal handler.
class FenceScan {
 public:
  // True once the bytes so far hold the answer.
  bool feed(const char* bytes, long length);

 private:
  int state_ = 0;
};
