/*
 * Checks UTF-8 in both directions with two parameterised suites. The first writes a character with
 * append() and reads it back, so that encodedLength(), wellFormedLength() and next() must all
 * agree on its size. The second reads broken or longer text, where a refusal means length 0, no
 * character and an unmoved position.
 */
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EncodeCase {
  // Becomes the end of the test's name, so it must be unique in its suite and hold no spaces or
  // punctuation.
  const char* name;
  char32_t code;
  std::string bytes;
};

class Utf8Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Utf8Encode, WritesTheShortestFormAndKnowsItsLength) {
  std::string out;
  utf8::append(out, GetParam().code);
  EXPECT_EQ(out, GetParam().bytes);
  EXPECT_EQ(utf8::encodedLength(GetParam().code), GetParam().bytes.size());
  EXPECT_EQ(utf8::wellFormedLength(out, 0), out.size());
  std::size_t at = 0;
  EXPECT_EQ(utf8::next(out, at), GetParam().code);
  EXPECT_EQ(at, out.size());
}

INSTANTIATE_TEST_SUITE_P(Characters, Utf8Encode,
                         ::testing::Values(EncodeCase{"Ascii", U'A', "A"},
                                           EncodeCase{"TwoBytes", 0x00E9, "\xC3\xA9"},
                                           EncodeCase{"BoxDrawing", 0x2500, "\xE2\x94\x80"},
                                           EncodeCase{"Last3Byte", 0xFFFF, "\xEF\xBF\xBF"},
                                           EncodeCase{"FourBytes", 0x1F600, "\xF0\x9F\x98\x80"}),
                         [](const auto& info) { return info.param.name; });

struct ReadCase {
  const char* name;
  std::string text;
  std::size_t length;
};

class Utf8Read : public ::testing::TestWithParam<ReadCase> {};

// next() does not step over a bad byte, so a caller that loops has to move on by itself.
TEST_P(Utf8Read, TakesOnlyWellFormedCompleteSequences) {
  EXPECT_EQ(utf8::wellFormedLength(GetParam().text, 0), GetParam().length);
  std::size_t at = 0;
  EXPECT_EQ(utf8::next(GetParam().text, at).has_value(), GetParam().length > 0);
  EXPECT_EQ(at, GetParam().length);
}

// C0 AF and E0 80 AF both spell 0x2F in too many bytes, ED A0 80 is 0xD800 and F4 90 80 80 is
// 0x110000, one past the last code point. The literal with C3 is split because the A would
// otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(Sequences, Utf8Read,
                         ::testing::Values(ReadCase{"Empty", "", 0},
                                           ReadCase{"StrayContinuation", "\x80", 0},
                                           ReadCase{"OverlongTwo", "\xC0\xAF", 0},
                                           ReadCase{"OverlongThree", "\xE0\x80\xAF", 0},
                                           ReadCase{"Surrogate", "\xED\xA0\x80", 0},
                                           ReadCase{"BeyondUnicode", "\xF4\x90\x80\x80", 0},
                                           ReadCase{"CutShort", "\xE2\x94", 0},
                                           ReadCase{"BrokenByAscii",
                                                    "\xC3"
                                                    "A",
                                                    0},
                                           ReadCase{"FollowedByMore", "\xC3\xA9xyz", 2}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
