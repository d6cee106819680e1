#include "platform/text/printable.h"

#include <cstdint>
#include <cstdio>

#include "platform/text/utf8.h"

namespace {

void appendEscaped(std::string& out, std::uint8_t byte) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02X", byte);
  out += hex;
}

// The length of the UTF-8 sequence of a printable character at text[at], or 0.
std::size_t printableSequence(std::string_view text, std::size_t at) {
  const std::size_t length = utf8::wellFormedLength(text, at);
  // U+0080 to U+009F are the C1 controls.
  if (length == 2 && static_cast<std::uint8_t>(text[at]) == 0xC2 &&
      static_cast<std::uint8_t>(text[at + 1]) < 0xA0)
    return 0;
  return length;
}

}  // namespace

std::string printableName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    auto byte = static_cast<std::uint8_t>(name[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += name[i++];
    } else if (std::size_t length = byte >= 0x80 ? printableSequence(name, i) : 0) {
      out.append(name.substr(i, length));
      i += length;
    } else {
      appendEscaped(out, byte);
      ++i;
    }
  }
  return out;
}
