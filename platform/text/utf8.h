#pragma once
// UTF-8, the terminal's encoding: how a character is written and how a sequence is read.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace utf8 {
// The bytes that a character takes.
std::size_t encodedLength(char32_t code);
void append(std::string& out, char32_t code);
// The length that a sequence with this first byte claims: 2 to 4, or 1 for ASCII and for bytes
// that cannot begin a sequence.
std::size_t claimedLength(unsigned char lead);
// The length of the well-formed sequence of one character at text[at] (no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0 where none stands complete there.
std::size_t wellFormedLength(std::string_view text, std::size_t at);
// The character of the well-formed sequence at text[at], `at` moved past it; nothing where
// none stands.
std::optional<char32_t> next(std::string_view text, std::size_t& at);
}  // namespace utf8
