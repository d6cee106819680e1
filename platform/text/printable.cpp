#include "platform/text/printable.h"

#include <cstdint>
#include <cstdio>

namespace {

void appendEscaped(std::string& out, std::uint8_t byte) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02X", byte);
  out += hex;
}

// The length of the well-formed UTF-8 sequence of a printable character at text[at], or 0.
std::size_t printableSequence(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  std::uint8_t lead = byte(0);
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  std::uint8_t second = byte(1);
  if (lead == 0xC2 && second < 0xA0) return 0;   // C1 controls
  if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
  if (lead == 0xED && second >= 0xA0) return 0;  // surrogates
  if (lead == 0xF0 && second < 0x90) return 0;   // overlong
  if (lead == 0xF4 && second >= 0x90) return 0;  // beyond U+10FFFF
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
