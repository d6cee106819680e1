#pragma once
// Code page 437 as the PC shows it: every byte is a glyph. 0 and 255 show as a blank.
#include <cstdint>
#include <string>

namespace cp437 {
char32_t toUnicode(std::uint8_t byte);
// The UTF-8 bytes of the glyph of each byte of text.
std::string toUtf8(const std::string& text);
}  // namespace cp437
