#include "platform/terminal/key_decoder.h"

#include <array>
#include <utility>

#include "platform/text/utf8.h"

namespace {

namespace k = key;

constexpr char kEscByte = '\x1B';
constexpr char kCsi8Byte = '\x9B';
constexpr std::string_view kCsi8Utf8 = "\xC2\x9B";
constexpr KeyCode kCtrlSpace = -3;  // Ctrl-Space gives 0 and scan code 3 on a PC
constexpr DecodedKey kMore{};

DecodedKey unmapped(std::size_t length) { return {length, k::kUnmapped}; }

// The modifier bits of xterm's "ESC [ 1 ; m X": m - 1.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

// A key that modifiers can change: a grey key with its plain code, or function key n.
struct BaseKey {
  enum Kind { kNone, kGrey, kFunction, kBackTab } kind = kNone;
  int value = 0;
};

KeyCode functionKey(int n, int mods) {
  if (n > 10) return k::kUnmapped;  // F11 and F12 have no code on this keyboard
  if (mods & (kAlt | kMeta)) return k::AltF(n);
  if (mods & kCtrl) return k::CtrlF(n);
  if (mods & kShift) return k::ShiftF(n);
  return k::F(n);
}

KeyCode greyKey(KeyCode plain, int mods) {
  if (mods & (kAlt | kMeta)) return k::kUnmapped;
  if (mods & kCtrl) {
    if (plain == k::kHome) return k::kCtrlHome;
    if (plain == k::kEnd) return k::kCtrlEnd;
    return k::kUnmapped;
  }
  return plain;  // Shift leaves a grey key's code as it is, as on the PC
}

KeyCode withModifiers(BaseKey base, int mods) {
  switch (base.kind) {
    case BaseKey::kFunction:
      return functionKey(base.value, mods);
    case BaseKey::kGrey:
      return greyKey(base.value, mods);
    case BaseKey::kBackTab:
      return (mods & ~kShift) == 0 ? k::kShiftTab : k::kUnmapped;
    default:
      return k::kUnmapped;
  }
}

// "ESC [ n ~" as vt220, xterm, rxvt and the Linux console number their keys.
BaseKey tildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return {BaseKey::kGrey, k::kHome};
    case 2:
      return {BaseKey::kGrey, k::kIns};
    case 3:
      return {BaseKey::kGrey, k::kDel};
    case 4:
    case 8:
      return {BaseKey::kGrey, k::kEnd};
    case 5:
      return {BaseKey::kGrey, k::kPgUp};
    case 6:
      return {BaseKey::kGrey, k::kPgDn};
    default:
      break;
  }
  if (n >= 11 && n <= 15) return {BaseKey::kFunction, n - 10};
  if (n >= 17 && n <= 21) return {BaseKey::kFunction, n - 11};
  if (n == 23 || n == 24) return {BaseKey::kFunction, n - 12};
  return {};
}

// The final letter of "ESC [ X", "ESC [ 1 ; m X" and "ESC O X".
BaseKey letterKey(char final) {
  switch (final) {
    case 'A':
      return {BaseKey::kGrey, k::kUp};
    case 'B':
      return {BaseKey::kGrey, k::kDown};
    case 'C':
      return {BaseKey::kGrey, k::kRight};
    case 'D':
      return {BaseKey::kGrey, k::kLeft};
    case 'H':
      return {BaseKey::kGrey, k::kHome};
    case 'F':
      return {BaseKey::kGrey, k::kEnd};
    case 'Z':
      return {BaseKey::kBackTab, 0};
    default:
      break;
  }
  if (final >= 'P' && final <= 'S') return {BaseKey::kFunction, final - 'P' + 1};
  return {};
}

// The numbers of a parameter string "n;m"; anything else (private markers, sub-parameters,
// a third number) leaves ok false.
struct Params {
  std::array<int, 2> value{1, 1};
  int count = 0;
  bool ok = true;
};

Params parseParams(std::string_view text) {
  Params p;
  if (text.empty()) return p;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(';', start);
    std::string_view field = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (p.count == 2 || field.size() > 4) return {{}, 0, false};
    int number = field.empty() ? 1 : 0;
    for (char c : field) {
      if (c < '0' || c > '9') return {{}, 0, false};
      number = number * 10 + (c - '0');
    }
    p.value[p.count++] = number;
    if (end == std::string_view::npos) return p;
    start = end + 1;
  }
}

// A control sequence after its introducer: parameter bytes, intermediate bytes, final byte.
struct Sequence {
  std::size_t end = 0;  // index after its last byte; 0 while unfinished
  std::string_view params;
  bool intermediates = false;
  char final = 0;  // 0: broken off by a byte that cannot belong to it
};

bool digitsOnly(std::string_view text) {
  return text.find_first_not_of("0123456789") == std::string_view::npos;
}

Sequence scanControl(std::string_view input, std::size_t start) {
  std::size_t i = start;
  while (i < input.size() && input[i] >= 0x30 && input[i] <= 0x3F) ++i;
  Sequence s;
  s.params = input.substr(start, i - start);
  // rxvt ends a Shift-modified key with '$' after one number, where a standard sequence (a
  // mode report "n;m$y" among them) has an intermediate.
  if (i < input.size() && input[i] == '$' && i > start && digitsOnly(s.params)) {
    s.end = i + 1;
    s.final = '$';
    return s;
  }
  std::size_t intermediateStart = i;
  while (i < input.size() && input[i] >= 0x20 && input[i] <= 0x2F) ++i;
  if (i == input.size()) return {};
  s.intermediates = i > intermediateStart;
  if (input[i] >= 0x40 && input[i] <= 0x7E) {
    s.end = i + 1;
    s.final = input[i];
  } else {
    s.end = i;
  }
  return s;
}

// Modifiers m of "1;m" (or of a lone "m" where lone is allowed); -1 for anything else.
int modifiersOf(const Params& p, bool loneModifier) {
  int m = 1;
  if (p.count == 1) {
    if (loneModifier)
      m = p.value[0];
    else if (p.value[0] != 1)
      return -1;
  } else if (p.count == 2) {
    if (p.value[0] != 1) return -1;
    m = p.value[1];
  }
  return m >= 1 ? m - 1 : -1;
}

KeyCode mapTilde(const Params& p, char final) {
  if (p.count == 0) return k::kUnmapped;
  int mods = 0;
  if (final == '~') {
    if (p.count == 2) mods = p.value[1] - 1;
    if (mods < 0) return k::kUnmapped;
  } else {
    if (p.count != 1) return k::kUnmapped;
    mods = final == '$' ? kShift : final == '^' ? kCtrl : kCtrl | kShift;  // rxvt
  }
  return withModifiers(tildeKey(p.value[0]), mods);
}

KeyCode mapCsi(const Sequence& s) {
  Params p = parseParams(s.params);
  if (!p.ok || s.intermediates) return k::kUnmapped;
  switch (s.final) {
    case '~':
    case '$':
    case '^':
    case '@':
      return mapTilde(p, s.final);
    default:
      break;
  }
  int mods = modifiersOf(p, false);
  return mods < 0 ? k::kUnmapped : withModifiers(letterKey(s.final), mods);
}

// The numeric keypad in application mode: "ESC O M" is its Enter, "ESC O p" its 0 and so on.
KeyCode keypadKey(char final) {
  if (final == 'M') return k::kEnter;
  if (final == 'X') return '=';
  if (final >= 'j' && final <= 'y') return final - 'j' + '*';
  return k::kUnmapped;
}

KeyCode mapSs3(const Sequence& s) {
  Params p = parseParams(s.params);
  if (!p.ok || s.intermediates) return k::kUnmapped;
  if (s.final == 'Z') return k::kUnmapped;
  if (p.count == 0) {
    KeyCode pad = keypadKey(s.final);
    if (pad != k::kUnmapped) return pad;
  }
  int mods = modifiersOf(p, true);
  return mods < 0 ? k::kUnmapped : withModifiers(letterKey(s.final), mods);
}

// One character of a mouse report: a byte, or two in UTF-8 where the mode that widens the
// coordinates (1005) is on. 0 while unfinished.
std::size_t mouseCharacterEnd(std::string_view input, std::size_t start) {
  if (start == input.size()) return 0;
  const auto lead = static_cast<unsigned char>(input[start]);
  if (utf8::claimedLength(lead) != 2) return start + 1;
  if (start + 1 == input.size()) return 0;
  return (static_cast<unsigned char>(input[start + 1]) & 0xC0) == 0x80 ? start + 2 : start + 1;
}

// "ESC [ M" and the button and the two coordinates, a character each.
DecodedKey mouseReport(std::string_view input, std::size_t start) {
  std::size_t end = start;
  for (int i = 0; i < 3; ++i)
    if ((end = mouseCharacterEnd(input, end)) == 0) return kMore;
  return unmapped(end);
}

// Sequences start at the index of their introducer ('[', 'O', ']', 'P'); lengths are absolute.
DecodedKey csi(std::string_view input, std::size_t at) {
  if (at + 1 == input.size()) return kMore;
  if (input[at + 1] == '[') {  // the Linux console's F1 to F5
    if (at + 2 == input.size()) return kMore;
    char c = input[at + 2];
    if (c >= 'A' && c <= 'E') return {at + 3, k::F(c - 'A' + 1)};
    return unmapped(c >= 0x40 && c <= 0x7E ? at + 3 : at + 2);
  }
  Sequence s = scanControl(input, at + 1);
  if (s.end == 0) return kMore;
  if (s.final == 'M' && s.params.empty() && !s.intermediates) return mouseReport(input, s.end);
  return {s.end, s.final ? mapCsi(s) : k::kUnmapped};
}

// CSI as the one byte 0x9B (or its UTF-8 form) at index at: never a key of this keyboard.
DecodedKey eightBitCsi(std::string_view input, std::size_t at) {
  DecodedKey key = csi(input, at);
  return key.length ? unmapped(key.length) : kMore;
}

DecodedKey ss3(std::string_view input, std::size_t at) {
  Sequence s = scanControl(input, at + 1);
  if (s.end == 0) return kMore;
  return {s.end, s.final ? mapSs3(s) : k::kUnmapped};
}

// A control string runs to ESC \, an operating-system command also to BEL; an ESC that starts
// anything else breaks it off.
DecodedKey controlString(std::string_view input, std::size_t at, bool belEnds) {
  for (std::size_t i = at + 1; i < input.size(); ++i) {
    if (belEnds && input[i] == '\x07') return unmapped(i + 1);
    if (input[i] != kEscByte) continue;
    if (i + 1 == input.size()) return kMore;
    return unmapped(input[i + 1] == '\\' ? i + 2 : i);
  }
  return kMore;
}

// A UTF-8 character from start: its end, or 0 while unfinished.
std::size_t utf8End(std::string_view input, std::size_t start) {
  auto lead = static_cast<unsigned char>(input[start]);
  const std::size_t length = utf8::claimedLength(lead);
  for (std::size_t i = start + 1; i < start + length; ++i) {
    if (i == input.size()) return 0;
    if ((static_cast<unsigned char>(input[i]) & 0xC0) != 0x80) return i;
  }
  return start + length;
}

// What follows ESC at index 0: a sequence, or a key sent with Alt as an ESC prefix.
DecodedKey afterEscape(std::string_view input, bool timedOut) {
  switch (input[1]) {
    case '[':
      return csi(input, 1);
    case 'O':
      return ss3(input, 1);
    case ']':
      return controlString(input, 1, true);
    case 'P':  // a device control string: a terminal's reply
    case '_':  // an application program command (kitty's graphics replies)
    case '^':  // a privacy message
    case 'X':  // a start of string
      return controlString(input, 1, false);
    case kEscByte:
      break;
    default:
      if (static_cast<unsigned char>(input[1]) < 0x80) return unmapped(2);
      std::size_t end = utf8End(input, 1);
      return end ? unmapped(end) : kMore;
  }
  // ESC ESC: an Alt-modified sequence, or Esc pressed before something else (an answer of the
  // terminal's among them).
  if (input.size() == 2) return timedOut ? DecodedKey{1, k::kEsc} : kMore;
  if (input[2] != '[' && input[2] != 'O') return {1, k::kEsc};
  DecodedKey inner = input[2] == '[' ? csi(input, 2) : ss3(input, 2);
  if (inner.length == 0) return kMore;
  if (terminalAnswer(input.substr(1, inner.length - 1)).kind != TerminalAnswer::Kind::kNone)
    return {1, k::kEsc};
  return unmapped(inner.length);
}

// A byte from 0x80 up: a character that this keyboard cannot type, or a CSI of 8 bits, raw or
// in UTF-8.
DecodedKey highByte(std::string_view input) {
  if (input[0] == kCsi8Byte) return eightBitCsi(input, 0);
  std::size_t end = utf8End(input, 0);
  if (end == 0) return kMore;
  if (input.starts_with(kCsi8Utf8)) return eightBitCsi(input, 1);
  return unmapped(end);
}

// clang-format off
constexpr TerminfoKey kTerminfoKeys[] = {
  {"kcuu1", k::kUp}, {"kcud1", k::kDown}, {"kcub1", k::kLeft}, {"kcuf1", k::kRight},
  {"khome", k::kHome}, {"kend", k::kEnd}, {"kpp", k::kPgUp}, {"knp", k::kPgDn},
  {"kich1", k::kIns}, {"kdch1", k::kDel}, {"kcbt", k::kShiftTab}, {"kent", k::kEnter},
  {"kHOM", k::kHome}, {"kEND", k::kEnd}, {"kHOM5", k::kCtrlHome}, {"kEND5", k::kCtrlEnd},
  {"kHOM6", k::kCtrlHome}, {"kEND6", k::kCtrlEnd}, {"kUP", k::kUp}, {"kDN", k::kDown},
  {"kLFT", k::kLeft}, {"kRIT", k::kRight}, {"kPRV", k::kPgUp}, {"kNXT", k::kPgDn},
  {"kIC", k::kIns}, {"kDC", k::kDel},
  {"kf1", k::F(1)}, {"kf2", k::F(2)}, {"kf3", k::F(3)}, {"kf4", k::F(4)}, {"kf5", k::F(5)},
  {"kf6", k::F(6)}, {"kf7", k::F(7)}, {"kf8", k::F(8)}, {"kf9", k::F(9)}, {"kf10", k::F(10)},
  {"kf11", k::kUnmapped}, {"kf12", k::kUnmapped},
  {"kf13", k::ShiftF(1)}, {"kf14", k::ShiftF(2)}, {"kf15", k::ShiftF(3)}, {"kf16", k::ShiftF(4)},
  {"kf17", k::ShiftF(5)}, {"kf18", k::ShiftF(6)}, {"kf19", k::ShiftF(7)}, {"kf20", k::ShiftF(8)},
  {"kf21", k::ShiftF(9)}, {"kf22", k::ShiftF(10)},
  {"kf25", k::CtrlF(1)}, {"kf26", k::CtrlF(2)}, {"kf27", k::CtrlF(3)}, {"kf28", k::CtrlF(4)},
  {"kf29", k::CtrlF(5)}, {"kf30", k::CtrlF(6)}, {"kf31", k::CtrlF(7)}, {"kf32", k::CtrlF(8)},
  {"kf33", k::CtrlF(9)}, {"kf34", k::CtrlF(10)},
  {"kf49", k::AltF(1)}, {"kf50", k::AltF(2)}, {"kf51", k::AltF(3)}, {"kf52", k::AltF(4)},
  {"kf53", k::AltF(5)}, {"kf54", k::AltF(6)}, {"kf55", k::AltF(7)}, {"kf56", k::AltF(8)},
  {"kf57", k::AltF(9)}, {"kf58", k::AltF(10)},
};
// clang-format on

}  // namespace

std::span<const TerminfoKey> terminfoKeys() { return kTerminfoKeys; }

KeyDecoder::KeyDecoder(std::uint8_t backspaceByte, std::vector<KeyString> table)
    : backspaceByte_(backspaceByte) {
  // A one-byte string would take a control key's place (some entries give ^H for Left).
  for (KeyString& entry : table)
    if (entry.bytes.size() >= 2 && entry.bytes[0] == kEscByte) table_.push_back(std::move(entry));
}

bool KeyDecoder::lookUp(std::string_view input, DecodedKey& match) const {
  bool longer = false;
  for (const KeyString& entry : table_) {
    if (input.starts_with(entry.bytes)) {
      if (entry.bytes.size() > match.length) match = {entry.bytes.size(), entry.code};
    } else if (std::string_view(entry.bytes).starts_with(input)) {
      longer = true;
    }
  }
  return longer;
}

DecodedKey KeyDecoder::escape(std::string_view input, bool timedOut) const {
  DecodedKey match;
  if (lookUp(input, match) && !timedOut) return kMore;
  if (match.length) return match;
  if (input.size() == 1) return timedOut ? DecodedKey{1, k::kEsc} : kMore;
  DecodedKey key = afterEscape(input, timedOut);
  if (key.length == 0 && timedOut) return unmapped(input.size());
  if (key.code == k::kUnmapped) key.answer = terminalAnswer(input.substr(0, key.length));
  return key;
}

DecodedKey KeyDecoder::decode(std::string_view input, bool timedOut) const {
  if (input.empty()) return kMore;
  auto byte = static_cast<unsigned char>(input[0]);
  if (byte == kEscByte) return escape(input, timedOut);
  if (byte == 0) return {1, kCtrlSpace};
  if (byte == 8 || byte == 127)
    return {1, byte == backspaceByte_ ? k::kBackspace : k::kCtrlBackspace};
  if (byte < 0x80) return {1, byte};
  DecodedKey key = highByte(input);
  if (key.length == 0 && timedOut) return unmapped(input.size());
  return key;
}
