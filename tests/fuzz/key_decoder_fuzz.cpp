// What a terminal sends, in any pieces, as keys. The first input byte picks the Backspace byte,
// whether the terminal's own key strings are known and whether the rest is taken as it is or
// as the recipe of reports and replies between typed characters; the second byte picks how the
// input arrives. The keys must not depend on where a read happened to end, every byte belongs
// to exactly one key, every key is one the PC keyboard has (or the one unmapped key), ESC comes
// out alone only where no sequence can follow it, and each report or reply is one unmapped key
// of exactly its bytes, none of them ever typed, handed over with what it answers of the
// console's questions (the cursor style, blinking, the fence) where it is an answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/terminal/key_decoder.h"

namespace {

namespace k = key;

// Key strings of an xterm in keypad-transmit mode, as its terminfo entry gives them.
std::vector<KeyString> xtermKeys() {
  return {{"\x1BOA", k::kUp},          {"\x1BOB", k::kDown},        {"\x1BOD", k::kLeft},
          {"\x1BOC", k::kRight},       {"\x1BOH", k::kHome},        {"\x1BOF", k::kEnd},
          {"\x1B[5~", k::kPgUp},       {"\x1B[6~", k::kPgDn},       {"\x1B[2~", k::kIns},
          {"\x1B[3~", k::kDel},        {"\x1B[Z", k::kShiftTab},    {"\x1BOM", k::kEnter},
          {"\x1B[1;5H", k::kCtrlHome}, {"\x1B[1;5F", k::kCtrlEnd},  {"\x1BOP", k::F(1)},
          {"\x1BOQ", k::F(2)},         {"\x1BOR", k::F(3)},         {"\x1BOS", k::F(4)},
          {"\x1B[15~", k::F(5)},       {"\x1B[21~", k::F(10)},      {"\x1B[1;2P", k::ShiftF(1)},
          {"\x1B[15;5~", k::CtrlF(5)}, {"\x1B[21;3~", k::AltF(10)}, {"\x1B[23~", k::kUnmapped}};
}

bool isPcKey(KeyCode code) {
  if (code >= 1 && code <= 255) return true;
  if (code == k::kUnmapped || code == -3 || code == k::kShiftTab) return true;
  if (code >= k::kDel && code <= k::kHome && code != -74 && code != -76 && code != -78) return true;
  if (code == k::kCtrlHome || code == k::kCtrlEnd) return true;
  return code <= k::F(1) && code >= k::AltF(10) && (code >= k::F(10) || code <= k::ShiftF(1));
}

struct Key {
  std::size_t length;
  KeyCode code;
  TerminalAnswer::Kind answer = TerminalAnswer::Kind::kNone;
  bool operator==(const Key&) const = default;
};

// As the terminal console reads: whatever came so far is decoded while it makes whole keys;
// the rest waits for more, and when nothing more comes the ESC delay ends it.
std::vector<Key> decodeInPieces(const KeyDecoder& decoder, std::string_view input,
                                const std::vector<std::size_t>& pieces) {
  std::vector<Key> keys;
  std::string pending;
  auto take = [&](bool timedOut) {
    for (;;) {
      DecodedKey key = decoder.decode(pending, timedOut);
      FUZZ_CHECK(key.length <= pending.size());
      if (key.length == 0) {
        FUZZ_CHECK(!timedOut || pending.empty());
        return;
      }
      keys.push_back({key.length, key.code, key.answer.kind});
      pending.erase(0, key.length);
    }
  };
  std::size_t at = 0;
  for (std::size_t piece : pieces) {
    pending.append(input.substr(at, piece));
    at += piece;
    take(false);
  }
  pending.append(input.substr(at));
  take(false);
  take(true);
  return keys;
}

// The fuzz bytes that make the reports, read one at a time; 0 once they run out.
class Recipe {
 public:
  Recipe(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ == size_; }
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint8_t pick(std::string_view from) { return from[next() % from.size()]; }
  std::string number() { return std::to_string(next() * 13 % 1000); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// One character of an X10 mouse report, in one byte or in UTF-8 (mode 1005); the one-byte form
// stops below the bytes that would read as a UTF-8 pair.
std::string mouseCharacter(Recipe& recipe, bool utf8) {
  if (!utf8) return std::string(1, static_cast<char>(32 + recipe.next() % (0xC2 - 32)));
  const int value = 32 + (recipe.next() * 8 + recipe.next() % 8) % (2048 - 32);
  if (value < 0x80) return std::string(1, static_cast<char>(value));
  return {static_cast<char>(0xC0 | value >> 6), static_cast<char>(0x80 | (value & 0x3F))};
}

std::string mouseReport(Recipe& recipe, bool utf8) {
  std::string report;
  for (int i = 0; i < 3; ++i) report += mouseCharacter(recipe, utf8);
  return report;
}

// The bytes of a control sequence after its introducer. A final M alone is a mouse report.
std::string controlSequence(Recipe& recipe) {
  std::string params, intermediates;
  while (recipe.next() % 3 != 0) params += static_cast<char>(0x30 + recipe.next() % 16);
  while (recipe.next() % 4 == 1) intermediates += static_cast<char>(0x20 + recipe.next() % 16);
  // "ESC [ n $" is rxvt's Shift: after one plain number '$' ends the key.
  const bool shiftForm = !params.empty() &&
                         params.find_first_not_of("0123456789") == std::string::npos &&
                         intermediates.starts_with('$');
  if (shiftForm) intermediates.erase(0, intermediates.find_first_not_of('$'));
  char final = static_cast<char>(0x40 + recipe.next() % 63);
  if (params.empty() && intermediates.empty() && final == '[') final = '~';  // the Linux console
  std::string sequence = params + intermediates + final;
  if (params.empty() && intermediates.empty() && final == 'M')
    sequence += mouseReport(recipe, recipe.next() & 1);
  return sequence;
}

// A control string's body: anything but ESC, which would end it.
std::string body(Recipe& recipe) {
  std::string text;
  while (recipe.next() % 8 != 0) {
    const auto byte = static_cast<char>(recipe.next());
    text += byte == '\x1B' ? 'e' : byte;
  }
  return text;
}

// An answer to one of the console's questions, as terminals give them.
std::string answer(Recipe& recipe) {
  using Kind = TerminalAnswer::Kind;
  std::string bytes;
  Kind kind = Kind::kFence;
  switch (recipe.next() % 3) {
    case 0:
      bytes = "\x1BP" + std::string(1, recipe.pick("01")) + "$r" +
              std::to_string(recipe.next() % 7) + " q\x1B\\";
      kind = Kind::kCursorStyle;
      break;
    case 1:
      bytes = "\x1B[?12;" + std::to_string(recipe.next() % 5) + "$y";
      kind = Kind::kBlinking;
      break;
    default:
      bytes = "\x1B[?" + recipe.number() + ";" + recipe.number() + "c";
      break;
  }
  FUZZ_CHECK(terminalAnswer(bytes).kind == kind);
  return bytes;
}

std::string report(Recipe& recipe) {
  switch (recipe.next() % 9) {
    case 0:
      return "\x1B[M" + mouseReport(recipe, false);
    case 1:
      return "\x1B[M" + mouseReport(recipe, true);
    case 2:
      return "\x1B[<" + recipe.number() + ";" + recipe.number() + ";" + recipe.number() +
             static_cast<char>(recipe.pick("Mm"));
    case 3:
      return "\x1B[" + recipe.number() + ";" + recipe.number() + ";" + recipe.number() + "M";
    case 4:
      return "\x1BP" + body(recipe) + "\x1B\\";
    case 5: {
      std::string text = body(recipe);
      std::erase(text, '\x07');
      return "\x1B]" + text + (recipe.next() & 1 ? "\x07" : "\x1B\\");
    }
    case 6:
      return "\x9B" + controlSequence(recipe);
    case 7:
      return "\xC2\x9B" + controlSequence(recipe);
    default:
      return answer(recipe);
  }
}

// Reports and typed characters as the recipe has them, and the keys they must make.
std::vector<Key> reportsAndKeys(Recipe recipe, std::string& input) {
  std::vector<Key> keys;
  while (!recipe.done()) {
    if (recipe.next() & 1) {
      const std::string bytes = report(recipe);
      input += bytes;
      keys.push_back({bytes.size(), k::kUnmapped, terminalAnswer(bytes).kind});
    } else {
      const char typed = static_cast<char>(0x20 + recipe.next() % 95);
      input += typed;
      keys.push_back({1, typed});
    }
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const KeyDecoder decoder(data[0] & 1 ? 8 : 127,
                           data[0] & 2 ? xtermKeys() : std::vector<KeyString>{});
  const std::uint8_t seed = data[1];
  std::string reports;
  std::vector<Key> expected;
  if (data[0] & 4) expected = reportsAndKeys(Recipe(data + 2, size - 2), reports);
  const std::string_view input =
      data[0] & 4 ? std::string_view(reports)
                  : std::string_view(reinterpret_cast<const char*>(data + 2), size - 2);

  const std::vector<Key> whole = decodeInPieces(decoder, input, {});
  if (data[0] & 4) FUZZ_CHECK(whole == expected);
  std::vector<std::size_t> pieces;
  for (std::size_t i = 0, left = input.size(); left > 0; ++i) {
    std::size_t piece = 1 + (seed + i * 7) % 5;
    pieces.push_back(std::min(piece, left));
    left -= pieces.back();
  }
  FUZZ_CHECK(decodeInPieces(decoder, input, pieces) == whole);

  std::size_t at = 0;
  for (const Key& key : whole) {
    FUZZ_CHECK(isPcKey(key.code));
    if (key.code == k::kEsc) {
      // ESC alone: at the end of the input, or before another ESC that starts something else.
      FUZZ_CHECK(key.length == 1 && input[at] == '\x1B');
      FUZZ_CHECK(at + 1 == input.size() || input[at + 1] == '\x1B');
    }
    if (static_cast<std::uint8_t>(input[at]) >= 0x20 && input[at] != 0x7F &&
        static_cast<std::uint8_t>(input[at]) < 0x80)
      FUZZ_CHECK(key.length == 1 && key.code == static_cast<std::uint8_t>(input[at]));
    at += key.length;
  }
  FUZZ_CHECK(at == input.size());
  return 0;
}
