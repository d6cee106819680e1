#pragma once
// What a terminal sends, turned into keys as the PC keyboard gives them. Pure: bytes in,
// KeyCode out; the console hands over what terminfo says about its terminal.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/keycode.h"
#include "platform/terminal/terminal_answers.h"

// One of the terminal's own key strings, as terminfo gives it.
struct KeyString {
  std::string bytes;
  KeyCode code = 0;
};

// The terminfo capabilities worth reading, and the key each one stands for.
struct TerminfoKey {
  const char* name;
  KeyCode code;
};
std::span<const TerminfoKey> terminfoKeys();

struct DecodedKey {
  constexpr DecodedKey() = default;
  constexpr DecodedKey(std::size_t bytes, KeyCode key, TerminalAnswer answered = {})
      : length(bytes), code(key), answer(answered) {}

  std::size_t length = 0;  // bytes the key took; 0 while more are needed
  KeyCode code = 0;
  // Set where the bytes are the terminal's answer to one of the console's questions: no key.
  TerminalAnswer answer;
};

class KeyDecoder {
 public:
  // backspaceByte is what the terminal's Backspace key sends (8 or 127); the other of the two
  // is Ctrl-Backspace. Only strings that start with ESC are taken from the table.
  explicit KeyDecoder(std::uint8_t backspaceByte = 127, std::vector<KeyString> table = {});

  // The first key of input. With timedOut (nothing more came within the ESC delay) an
  // unfinished sequence counts as it stands: ESC alone is Esc, anything longer one unmapped key.
  // What a terminal sends of its own (mouse reports, control strings, 8-bit CSI sequences) is
  // one unmapped key each, whole; an answer to the console's questions comes with its answer.
  DecodedKey decode(std::string_view input, bool timedOut) const;

 private:
  DecodedKey escape(std::string_view input, bool timedOut) const;
  // Puts the longest table string that starts input into match; true when input is the start
  // of a longer one.
  bool lookUp(std::string_view input, DecodedKey& match) const;

  std::uint8_t backspaceByte_;
  std::vector<KeyString> table_;
};
