#include "platform/terminal/terminal_answers.h"

#include <string>

namespace {

using Kind = TerminalAnswer::Kind;

constexpr std::string_view kDcs = "\x1BP", kCsiPrivate = "\x1B[?", kStringEnd = "\x1B\\";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allOf(std::string_view text, std::string_view allowed) {
  return text.find_first_not_of(allowed) == std::string_view::npos;
}

// A number of one to three digits; -1 for anything else.
int numberOf(std::string_view digits) {
  if (digits.empty() || digits.size() > 3 || !allOf(digits, "0123456789")) return -1;
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// "ESC P 1 $ r Ps SP q ESC \": the style; "ESC P 0 $ r ESC \": a question the terminal does not
// know. xterm once had the two digits the other way round, so either is taken.
TerminalAnswer styleAnswer(std::string_view body) {
  if (body.size() < 3 || (body[0] != '0' && body[0] != '1') || body.substr(1, 2) != "$r") return {};
  body.remove_prefix(3);
  if (body.empty()) return {Kind::kCursorStyle, -1};
  if (!body.ends_with(" q")) return {};
  body.remove_suffix(2);
  const int style = body.empty() ? 0 : numberOf(body);  // no number is DECSCUSR's 0
  return style < 0 ? TerminalAnswer{} : TerminalAnswer{Kind::kCursorStyle, style};
}

// "ESC [ ? 12 ; Ps $ y" for blinking; "ESC [ ? Ps ; ... c" for the device attributes.
TerminalAnswer privateAnswer(std::string_view body) {
  if (body.ends_with('c') && allOf(body.substr(0, body.size() - 1), "0123456789;"))
    return {Kind::kFence, 0};
  if (!body.starts_with("12;") || !body.ends_with("$y")) return {};
  const int state = numberOf(body.substr(3, body.size() - 5));
  return state < 0 ? TerminalAnswer{} : TerminalAnswer{Kind::kBlinking, state};
}

}  // namespace

TerminalAnswer terminalAnswer(std::string_view sequence) {
  if (sequence.starts_with(kDcs) && sequence.ends_with(kStringEnd) &&
      sequence.size() >= kDcs.size() + kStringEnd.size())
    return styleAnswer(sequence.substr(kDcs.size(), sequence.size() - 4));
  if (sequence.starts_with(kCsiPrivate)) return privateAnswer(sequence.substr(kCsiPrivate.size()));
  return {};
}

bool TerminalAnswers::take(const TerminalAnswer& answer) {
  int* slot = nullptr;
  switch (answer.kind) {
    case Kind::kCursorStyle:
      slot = &style_;
      break;
    case Kind::kBlinking:
      slot = &blinking_;
      break;
    case Kind::kFence:
      fenceOwed_ = false;
      return false;
    case Kind::kNone:
      return false;
  }
  const bool changed = *slot != answer.value;
  *slot = answer.value;
  return changed;
}

std::string TerminalAnswers::cursorRestore(std::string_view fallback) const {
  // A blinking block goes back as DECSCUSR 0: the same shape where 0 and 1 are one (xterm), and
  // the terminal's own default where they are not, which kitty reports as 1.
  const int style = style_ == 1 ? 0 : style_;
  std::string bytes = style >= 0 ? "\x1B[" + std::to_string(style) + " q" : std::string(fallback);
  // DECRQM's 1 and 2 are set and reset; 3 and 4, permanently so, need nothing.
  if (blinking_ == 1) bytes += "\x1B[?12h";
  if (blinking_ == 2) bytes += "\x1B[?12l";
  return bytes;
}

bool FenceScan::feed(const char* bytes, long length) {
  // 0: outside, 1: ESC, 2: ESC [, 3: ESC [ ? and its numbers.
  for (long i = 0; i < length; ++i) {
    const char c = bytes[i];
    if (c == '\x1B')
      state_ = 1;
    else if (state_ == 1)
      state_ = c == '[' ? 2 : 0;
    else if (state_ == 2)
      state_ = c == '?' ? 3 : 0;
    else if (state_ == 3 && c == 'c')
      return true;
    else if (state_ == 3 && !isDigit(c) && c != ';')
      state_ = 0;
  }
  return false;
}
