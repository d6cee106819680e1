// What a terminal sends, in any pieces, as keys. The first input byte picks the Backspace byte
// and whether the terminal's own key strings are known, the second how the rest arrives: the
// keys must not depend on where a read happened to end, every byte belongs to exactly one key,
// every key is one the PC keyboard has (or the one unmapped key), and ESC comes out alone only
// where no sequence can follow it.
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
      keys.push_back({key.length, key.code});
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const KeyDecoder decoder(data[0] & 1 ? 8 : 127,
                           data[0] & 2 ? xtermKeys() : std::vector<KeyString>{});
  const std::uint8_t seed = data[1];
  const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

  const std::vector<Key> whole = decodeInPieces(decoder, input, {});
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
