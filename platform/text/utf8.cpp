/*
 * Turns code points into UTF-8 bytes and back. Reading rests on one check: the lead byte claims a
 * length, the continuation bytes and a narrower range for some second bytes confirm it, and only
 * then are the payload bits joined. Encoding takes the code point as given and checks nothing.
 */
#include "platform/text/utf8.h"

#include <cstdint>

namespace utf8 {

std::size_t encodedLength(char32_t code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

void append(std::string& out, char32_t code) {
  const std::size_t length = encodedLength(code);
  if (length == 1) {
    out += static_cast<char>(code);
    return;
  }
  static constexpr unsigned char kLeadMarks[] = {0, 0, 0xC0, 0xE0, 0xF0};
  // U+20AC takes three bytes: 0xE0 | 2 gives E2, then the loop adds 82 and AC, six bits each.
  out += static_cast<char>(kLeadMarks[length] | (code >> (6 * (length - 1))));
  for (std::size_t i = length - 1; i-- > 0;)
    out += static_cast<char>(0x80 | ((code >> (6 * i)) & 0x3F));
}

std::size_t claimedLength(unsigned char lead) {
  return lead >= 0xC2 && lead <= 0xDF   ? 2
         : lead >= 0xE0 && lead <= 0xEF ? 3
         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                        : 1;
}

std::size_t wellFormedLength(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  if (at >= text.size() || byte(0) < 0x80) return at < text.size() ? 1 : 0;
  const std::uint8_t lead = byte(0);
  const std::size_t length = claimedLength(lead);
  // A claim of 1 here means a stray continuation byte or an impossible lead, since ASCII has
  // already returned.
  if (length == 1 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  const std::uint8_t second = byte(1);
  if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
  if (lead == 0xED && second >= 0xA0) return 0;  // surrogates
  if (lead == 0xF0 && second < 0x90) return 0;   // overlong
  if (lead == 0xF4 && second >= 0x90) return 0;  // beyond U+10FFFF
  return length;
}

std::optional<char32_t> next(std::string_view text, std::size_t& at) {
  const std::size_t length = wellFormedLength(text, at);
  // The position stays put on failure, so a caller that goes on must step over the byte itself.
  if (length == 0) return std::nullopt;
  const auto lead = static_cast<std::uint8_t>(text[at]);
  // The mask keeps the lead's payload, 0x0F for three bytes: E2 82 AC gives 2, 0x82, then 0x20AC.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) code = code << 6 | (text[at + i] & 0x3F);
  at += length;
  return code;
}

}  // namespace utf8
