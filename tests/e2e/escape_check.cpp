// Reads what a program wrote to its terminal and fails unless every control in it is one of
// the program's own: cursor movement, colours and modes. Text must be well-formed UTF-8 with no
// C0 or C1 control in it; window titles, the clipboard, device controls, reports and resets are
// never sent, and of the questions to the terminal only the console's own: the cursor style,
// blinking and the device attributes.
//   escape_check FILE     prints each foreign control with its offset; exit status 1 if any
//   escape_check -l FILE  lists the kinds of control found, with their counts
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace {

struct Finding {
  std::size_t offset;
  std::string what;
};

std::string shown(const std::string& bytes) {
  std::string out;
  char hex[5];
  for (unsigned char ch : bytes) {
    if (ch >= 0x20 && ch < 0x7F) {
      out += static_cast<char>(ch);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", ch);
      out += hex;
    }
  }
  return out;
}

// A control sequence's kind: its private marker, intermediates and final byte, the numbers
// left out ("CSI ? h", "CSI SP q"); modes keep their numbers, as each is a different one.
std::string csiKind(const std::string& params, const std::string& intermediates, char final) {
  std::string kind = "CSI ";
  const bool marked = !params.empty() && params[0] >= 0x3C;
  const bool modeRequest = final == 'p' && intermediates == "$";
  if (final == 'h' || final == 'l' || final == 't' || modeRequest ||
      (marked && (final == 's' || final == 'r')))
    kind += params;
  else if (marked)
    kind += params[0];
  for (char ch : intermediates) kind += ch == ' ' ? std::string("SP") : std::string(1, ch);
  return kind + " " + final;
}

// The controls the console's own output is made of (ncurses for xterm and tmux, and the cursor
// shape, Alt-key and mouse modes it sets itself).
const std::set<std::string> kAllowed = {
    // cursor movement and editing
    "CSI  A", "CSI  B", "CSI  C", "CSI  D", "CSI  G", "CSI  H", "CSI  d", "CSI  J", "CSI  K",
    "CSI  X", "CSI  @", "CSI  P", "CSI  L", "CSI  M", "CSI  S", "CSI  T", "CSI  r", "CSI  m",
    "ESC 7", "ESC 8", "ESC M", "ESC =", "ESC >", "ESC ( B", "ESC ( 0",
    // modes: keypad, cursor, alternate screen, meta and Alt keys, and their saving
    "CSI ?1 h", "CSI ?1 l", "CSI ?12 l", "CSI ?12 h", "CSI ?25 h", "CSI ?25 l", "CSI ?1049 h",
    "CSI ?1049 l", "CSI ?1034 h", "CSI ?1034 l", "CSI ?1036 h", "CSI ?1036 l", "CSI ?1036 s",
    "CSI ?1036 r", "CSI ?12;25 h", "CSI ?7 h", "CSI ?7 l", "CSI 4 l", "CSI 4 h",
    // mouse reporting switched off, never on
    "CSI ?9 l", "CSI ?1000 l", "CSI ?1002 l", "CSI ?1003 l", "CSI ?1005 l", "CSI ?1006 l",
    "CSI ?1015 l",
    // the window title saved and restored with the alternate screen; the cursor's shape
    "CSI 22;0;0 t", "CSI 23;0;0 t", "CSI SP q",
    // the questions: the cursor's style, blinking, the device attributes
    "DCS $q SP q", "CSI ?12$ p", "CSI  c"};

std::size_t utf8Length(const std::string& bytes, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  if (lead == 0xC2 && byte(1) < 0xA0) return 0;  // U+0080 to U+009F: the C1 controls
  if (lead == 0xE0 && byte(1) < 0xA0) return 0;
  if (lead == 0xED && byte(1) >= 0xA0) return 0;
  if (lead == 0xF0 && byte(1) < 0x90) return 0;
  if (lead == 0xF4 && byte(1) >= 0x90) return 0;
  return length;
}

// The kind of the control at `at` and its length; kind empty for plain text.
std::pair<std::string, std::size_t> control(const std::string& bytes, std::size_t at) {
  const unsigned char ch = static_cast<unsigned char>(bytes[at]);
  if (ch >= 0x20 && ch < 0x7F) return {"", 1};
  if (ch >= 0x80) {
    std::size_t length = utf8Length(bytes, at);
    if (length) return {"", length};
    return {"byte " + shown(bytes.substr(at, 1)) + " (not UTF-8, or a C1 control)", 1};
  }
  if (ch == '\r' || ch == '\n' || ch == '\b' || ch == '\a' || ch == '\t')
    return {"C0 " + shown(bytes.substr(at, 1)), 1};
  if (ch != 0x1B) return {"byte " + shown(bytes.substr(at, 1)), 1};
  if (at + 1 >= bytes.size()) return {"ESC at the end", 1};
  const char next = bytes[at + 1];
  if (next == '[') {
    std::size_t i = at + 2;
    while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
    const std::string params = bytes.substr(at + 2, i - at - 2);
    std::size_t j = i;
    while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x2F) ++j;
    if (j >= bytes.size() || bytes[j] < 0x40 || bytes[j] > 0x7E)
      return {"broken CSI " + shown(bytes.substr(at, j - at + 1)), j - at};
    return {csiKind(params, bytes.substr(i, j - i), bytes[j]), j - at + 1};
  }
  if (next == 'P') {  // a device control string, to its ESC \ .
    const std::size_t end = bytes.find("\x1B\\", at + 2);
    if (end == std::string::npos) return {"DCS without its end", bytes.size() - at};
    std::string body;
    for (char ch : bytes.substr(at + 2, end - at - 2))
      body += ch == ' ' ? std::string(" SP ") : std::string(1, ch);
    return {"DCS " + body, end + 2 - at};
  }
  if (next == '(' || next == ')') {
    if (at + 2 >= bytes.size()) return {"ESC " + std::string(1, next) + " at the end", 2};
    return {std::string("ESC ") + next + " " + bytes[at + 2], 3};
  }
  return {std::string("ESC ") + next, 2};
}

}  // namespace

int main(int argc, char** argv) {
  const bool list = argc == 3 && std::string(argv[1]) == "-l";
  if (argc != 2 && !list) {
    std::fprintf(stderr, "usage: escape_check [-l] FILE\n");
    return 2;
  }
  std::ifstream in(argv[argc - 1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, int> kinds;
  int foreign = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    auto [kind, length] = control(bytes, at);
    if (!kind.empty()) {
      ++kinds[kind];
      const bool own = kAllowed.count(kind) || kind.starts_with("C0 ");
      if (!own && !list && foreign++ < 20)
        std::printf("%zu: %s: %s\n", at, kind.c_str(),
                    shown(bytes.substr(at, std::min<std::size_t>(length, 24))).c_str());
    }
    at += length;
  }
  if (list)
    for (const auto& [kind, count] : kinds) std::printf("%6d  %s\n", count, kind.c_str());
  return foreign == 0 ? 0 : 1;
}
