#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screen/editline.h"

namespace {

namespace k = key;

struct Case {
  std::string bytes;
  KeyCode code;
};

// Every key a stream of bytes makes, the last one taken after the ESC delay.
std::vector<KeyCode> decodeAll(const KeyDecoder& decoder, std::string_view bytes) {
  std::vector<KeyCode> keys;
  while (!bytes.empty()) {
    DecodedKey key = decoder.decode(bytes, false);
    if (key.length == 0) key = decoder.decode(bytes, true);
    keys.push_back(key.code);
    bytes.remove_prefix(key.length);
  }
  return keys;
}

void expectWholeKey(const KeyDecoder& decoder, const Case& c) {
  DecodedKey key = decoder.decode(c.bytes, false);
  EXPECT_EQ(key.code, c.code) << testing::PrintToString(c.bytes);
  EXPECT_EQ(key.length, c.bytes.size()) << testing::PrintToString(c.bytes);
}

TEST(KeyDecoderTest, SingleBytes) {
  const Case cases[] = {
      {"A", 'A'},
      {" ", ' '},
      {"~", '~'},
      {"\r", k::kEnter},
      {"\n", k::kCtrlEnter},
      {"\t", 9},
      {"\x01", 1},
      {"\x07", 7},
      {"\x03", 3},
      {"\x1A", 26},
      {"\x1C", 28},
      {std::string(1, '\0'), -3},
  };
  KeyDecoder decoder;
  for (const Case& c : cases) expectWholeKey(decoder, c);
}

TEST(KeyDecoderTest, BackspaceIsTheByteTerminfoNames) {
  KeyDecoder deleteSends(127), controlHSends(8);
  expectWholeKey(deleteSends, {"\x7F", k::kBackspace});
  expectWholeKey(deleteSends, {"\x08", k::kCtrlBackspace});
  expectWholeKey(controlHSends, {"\x08", k::kBackspace});
  expectWholeKey(controlHSends, {"\x7F", k::kCtrlBackspace});
}

// The usual forms of every key, whatever the terminal claims to be.
const std::vector<Case> kSequences = {
    {"\x1B[A", k::kUp},
    {"\x1BOA", k::kUp},
    {"\x1B[B", k::kDown},
    {"\x1B[C", k::kRight},
    {"\x1BOD", k::kLeft},
    {"\x1BOH", k::kHome},
    {"\x1B[H", k::kHome},
    {"\x1B[1~", k::kHome},
    {"\x1B[7~", k::kHome},
    {"\x1BOF", k::kEnd},
    {"\x1B[F", k::kEnd},
    {"\x1B[4~", k::kEnd},
    {"\x1B[8~", k::kEnd},
    {"\x1B[2~", k::kIns},
    {"\x1B[3~", k::kDel},
    {"\x1B[5~", k::kPgUp},
    {"\x1B[6~", k::kPgDn},
    {"\x1B[Z", k::kShiftTab},
    {"\x1BOP", k::F(1)},
    {"\x1B[11~", k::F(1)},
    {"\x1B[[A", k::F(1)},
    {"\x1BOS", k::F(4)},
    {"\x1B[14~", k::F(4)},
    {"\x1B[[D", k::F(4)},
    {"\x1B[[E", k::F(5)},
    {"\x1B[15~", k::F(5)},
    {"\x1B[17~", k::F(6)},
    {"\x1B[21~", k::F(10)},
    {"\x1B[1;2P", k::ShiftF(1)},
    {"\x1BO2P", k::ShiftF(1)},
    {"\x1B[15;5~", k::CtrlF(5)},
    {"\x1B[21;3~", k::AltF(10)},
    {"\x1B[21;9~", k::AltF(10)},  // Meta counts as Alt
    {"\x1B[1;7S", k::AltF(4)},    // Alt wins over Ctrl, as on the PC
    {"\x1B[1;6Q", k::CtrlF(2)},   // and Ctrl over Shift
    {"\x1B[1;5H", k::kCtrlHome},
    {"\x1B[1;5F", k::kCtrlEnd},
    {"\x1B[7^", k::kCtrlHome},  // rxvt
    {"\x1B[8^", k::kCtrlEnd},
    {"\x1B[1;6H", k::kCtrlHome},
    {"\x1B[1;2A", k::kUp},  // Shift leaves a grey key as it is
    {"\x1B[3;2~", k::kDel},
    {"\x1B[2$", k::kIns},
    {"\x1BOM", k::kEnter},  // keypad in application mode
    {"\x1BOp", '0'},
    {"\x1BOy", '9'},
    {"\x1BOk", '+'},
    {"\x1BOn", '.'},
    // Keys the PC keyboard has no code for: one key each.
    {"\x1Bx", k::kUnmapped},
    {"\x1BQ", k::kUnmapped},
    {"\x1B\r", k::kUnmapped},
    {"\x1B\x7F", k::kUnmapped},
    {"\x1B[23~", k::kUnmapped},    // F11
    {"\x1B[24;2~", k::kUnmapped},  // Shift-F12
    {"\x1B[1;5A", k::kUnmapped},   // Ctrl-Up
    {"\x1B[1;3H", k::kUnmapped},   // Alt-Home
    {"\x1B[99~", k::kUnmapped},
    {"\x1B[E", k::kUnmapped},
    {"\x1BOE", k::kUnmapped},
    {"\x1BOz", k::kUnmapped},
    {"\x1B[?1;2c", k::kUnmapped},
    {"\x1B[<0;10;5M", k::kUnmapped},
    {"\x1B[27;5;9~", k::kUnmapped},
    {"\x1B[1:2A", k::kUnmapped},
    {"\x1B[99999~", k::kUnmapped},
    {"\x1B[2 q", k::kUnmapped},
    {"\x1B[[Z", k::kUnmapped},
    {"\x1B\x1B[A", k::kUnmapped},  // Alt-Up
    {"\x1B\x1BOP", k::kUnmapped},
    {"\x1B]11;rgb:0/0/0\x07", k::kUnmapped},
    {"\x1B]0;title\x1B\\", k::kUnmapped},
    {"\xC3\xA9", k::kUnmapped},
    {"\xE2\x82\xAC", k::kUnmapped},
    {"\xF0\x9F\x98\x80", k::kUnmapped},
    {"\x1B\xC3\xA9", k::kUnmapped},
    // What a terminal sends of its own: mouse reports, mode reports, control strings, CSI in
    // 8 bits. Not one of their bytes may be typed.
    {"\x1B[M !!", k::kUnmapped},                    // X10 form: button, column, row
    {"\x1B[M#5%", k::kUnmapped},                    // a release
    {"\x1B[M`\xE8!", k::kUnmapped},                 // a column past 95 in one byte
    {"\x1B[M \xC3\xA8\xC4\x80", k::kUnmapped},      // UTF-8 coordinates (1005)
    {"\x1B[<0;10;5M", k::kUnmapped},                // SGR (1006) press
    {"\x1B[<0;10;5m", k::kUnmapped},                // and release
    {"\x1B[<64;200;40M", k::kUnmapped},             // the wheel
    {"\x1B[32;10;5M", k::kUnmapped},                // urxvt (1015)
    {"\x1B[?1036;1$y", k::kUnmapped},               // a private mode's report
    {"\x1B[4;2$y", k::kUnmapped},                   // an ANSI mode's report
    {"\x1BP1$r0m\x1B\\", k::kUnmapped},             // a setting's report
    {"\x1BP1+r6b6631=1b4f50\x1B\\", k::kUnmapped},  // a terminfo string's report
    {"\x1BP\x1B\\", k::kUnmapped},
    {"\x1B_Gi=1;OK\x1B\\", k::kUnmapped},  // an application command: kitty's reply
    {"\x1B^private\x1B\\", k::kUnmapped},  // a privacy message
    {"\x1BXstring\x1B\\", k::kUnmapped},   // a start of string
    {"\x9B"
     "31M",
     k::kUnmapped},  // CSI in 8 bits, raw
    {"\xC2\x9B"
     "31M",
     k::kUnmapped},  // and in UTF-8
    {"\x9B"
     "A",
     k::kUnmapped},  // never a key, even where it looks like one
    {"\xC2\x9B"
     "1;5H",
     k::kUnmapped},
    {"\x9B"
     "M !!",
     k::kUnmapped},  // a mouse report after it
    {"\x9B"
     "[A",
     k::kUnmapped},
};

TEST(KeyDecoderTest, SequencesAreOneKeyEach) {
  KeyDecoder decoder;
  for (const Case& c : kSequences) expectWholeKey(decoder, c);
}

// Each key of the exit key table in the form xterm and tmux send it.
std::string xtermForm(KeyCode code) {
  const std::string fkeys[] = {"P", "Q", "R", "S", "15", "17", "18", "19", "20", "21"};
  for (int n = 1; n <= 10; ++n) {
    const std::string& f = fkeys[n - 1];
    auto modified = [&](char m) {
      return n <= 4 ? "\x1B[1;" + std::string(1, m) + f : "\x1B[" + f + ";" + m + "~";
    };
    if (code == k::F(n)) return n <= 4 ? "\x1BO" + f : "\x1B[" + f + "~";
    if (code == k::ShiftF(n)) return modified('2');
    if (code == k::CtrlF(n)) return modified('5');
    if (code == k::AltF(n)) return modified('3');
  }
  switch (code) {
    case k::kShiftTab:
      return "\x1B[Z";
    case k::kUp:
      return "\x1BOA";
    case k::kDown:
      return "\x1BOB";
    case k::kPgUp:
      return "\x1B[5~";
    case k::kPgDn:
      return "\x1B[6~";
    default:
      return std::string(1, static_cast<char>(code));
  }
}

TEST(KeyDecoderTest, EveryExitKeyDecodes) {
  KeyDecoder decoder;
  for (std::size_t index = 0; index < ExitKeyTable.size(); ++index) {
    std::string bytes = xtermForm(ExitKeyTable[index]);
    SCOPED_TRACE("exit key " + std::to_string(index));
    if (bytes == "\x1B")
      EXPECT_EQ(decoder.decode(bytes, true).code, k::kEsc);
    else
      expectWholeKey(decoder, {bytes, ExitKeyTable[index]});
  }
}

TEST(KeyDecoderTest, UnfinishedSequencesWaitForMore) {
  KeyDecoder decoder;
  for (const Case& c : kSequences) {
    for (std::size_t n = 1; n < c.bytes.size(); ++n) {
      std::string prefix = c.bytes.substr(0, n);
      EXPECT_EQ(decoder.decode(prefix, false).length, 0u) << testing::PrintToString(prefix);
    }
  }
}

TEST(KeyDecoderTest, AfterTheDelayAnUnfinishedSequenceIsOneKey) {
  const struct {
    std::string bytes;
    DecodedKey key;
  } cases[] = {
      {"\x1B", {1, k::kEsc}},
      {"\x1B\x1B", {1, k::kEsc}},    // Esc, then another Esc
      {"\x1B[", {2, k::kUnmapped}},  // Alt-[
      {"\x1BO", {2, k::kUnmapped}},  // Alt-O
      {"\x1B[1;5", {5, k::kUnmapped}},
      {"\x1B]0;ti", {6, k::kUnmapped}},
      {"\xE2\x82", {2, k::kUnmapped}},
      {"\x1B\x1B[1", {4, k::kUnmapped}},
      {"\x1BP", {2, k::kUnmapped}},  // Alt-P
      {"\x1B_", {2, k::kUnmapped}},  // Alt-_
      {"\x1BX", {2, k::kUnmapped}},  // Alt-X, shifted
      {"\x1B_Gi=1", {6, k::kUnmapped}},
      {"\x1BP1$r", {5, k::kUnmapped}},
      {"\x1B[M !", {5, k::kUnmapped}},
      {"\x1B[M \xC3", {5, k::kUnmapped}},
      {"\x9B", {1, k::kUnmapped}},
      {"\xC2\x9B"
       "3",
       {3, k::kUnmapped}},
  };
  KeyDecoder decoder;
  for (const auto& c : cases) {
    DecodedKey key = decoder.decode(c.bytes, true);
    EXPECT_EQ(key.code, c.key.code) << testing::PrintToString(c.bytes);
    EXPECT_EQ(key.length, c.key.length) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoderTest, StreamsSplitIntoKeys) {
  const struct {
    std::string bytes;
    std::vector<KeyCode> keys;
  } cases[] = {
      {"ab\x1B[Ac\x1B", {'a', 'b', k::kUp, 'c', k::kEsc}},
      {"\x1B\x1B", {k::kEsc, k::kEsc}},
      {"\x1B\x1Bx", {k::kEsc, k::kUnmapped}},
      {"\x1B[1;5A\x1BOP", {k::kUnmapped, k::F(1)}},
      {"\x1B[1\x03", {k::kUnmapped, 3}},  // broken off by a control byte
      {"\x1B]0;t\x1B[B", {k::kUnmapped, k::kDown}},
      {"\xC3"
       "A",
       {k::kUnmapped, 'A'}},  // a lead byte without its continuation
      {"\x80\xBF", {k::kUnmapped, k::kUnmapped}},
      {"\x1Bxy", {k::kUnmapped, 'y'}},
      {"\x1B[M !!x", {k::kUnmapped, 'x'}},
      {"a\x1B[M5%&\x1B[M#5%b", {'a', k::kUnmapped, k::kUnmapped, 'b'}},
      {"\x1B[<0;1;1Mq\x1B[<0;1;1m", {k::kUnmapped, 'q', k::kUnmapped}},
      {"\x1BP1$r0m\x1B\\y", {k::kUnmapped, 'y'}},
      {"\x1BP1$r\x1B[B", {k::kUnmapped, k::kDown}},  // broken off by a key
      {"\x1B_Gi=1;OK\x1B\\x", {k::kUnmapped, 'x'}},
      {"\x1B^a\x1B\\\x1BXb\x1B\\", {k::kUnmapped, k::kUnmapped}},
      {"\x9B"
       "31Mz",
       {k::kUnmapped, 'z'}},
      {"\x9B\x9B"
       "1mz",
       {k::kUnmapped, k::kUnmapped, 'z'}},  // broken off by another
      {"\xC2\x9B"
       "2~\xC2\xA9",
       {k::kUnmapped, k::kUnmapped}},
  };
  KeyDecoder decoder;
  for (const auto& c : cases)
    EXPECT_EQ(decodeAll(decoder, c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

// The decoder hands each answer over whole, with what it answers and no key; Esc typed just
// before one stays Esc.
TEST(KeyDecoderTest, AnswersComeWholeWithWhatTheyAnswer) {
  using Kind = TerminalAnswer::Kind;
  const KeyDecoder decoder;
  const std::string input =
      "a\x1BP1$r4 q\x1B\\\x1B[?12;1$y\x1B\x1B[?1;2cb\x1BP1$r0m\x1B\\\x1B[?1036;2$y";
  const struct {
    std::size_t length;
    KeyCode code;
    Kind answer;
  } expected[] = {{1, 'a', Kind::kNone},
                  {10, k::kUnmapped, Kind::kCursorStyle},
                  {9, k::kUnmapped, Kind::kBlinking},
                  {1, k::kEsc, Kind::kNone},
                  {7, k::kUnmapped, Kind::kFence},
                  {1, 'b', Kind::kNone},
                  {9, k::kUnmapped, Kind::kNone},
                  {11, k::kUnmapped, Kind::kNone}};
  std::string_view rest = input;
  for (const auto& e : expected) {
    const DecodedKey key = decoder.decode(rest, false);
    EXPECT_EQ(key.length, e.length) << testing::PrintToString(std::string(rest));
    EXPECT_EQ(key.code, e.code) << testing::PrintToString(std::string(rest));
    EXPECT_EQ(key.answer.kind, e.answer) << testing::PrintToString(std::string(rest));
    rest.remove_prefix(std::min(key.length, rest.size()));
  }
  EXPECT_TRUE(rest.empty());
}

TEST(KeyDecoderTest, TerminfoStringsComeFirst) {
  KeyDecoder decoder(127, {{"\x1B[25~", k::ShiftF(1)},  // Linux console
                           {"\x1BXY", k::F(2)},
                           {"\x08", k::kLeft}});  // not an escape string: ignored
  expectWholeKey(decoder, {"\x1B[25~", k::ShiftF(1)});
  expectWholeKey(decoder, {"\x1BXY", k::F(2)});
  EXPECT_EQ(decoder.decode("\x1BX", false).length, 0u);
  EXPECT_EQ(decoder.decode("\x1BX", true).code, k::kUnmapped);
  expectWholeKey(decoder, {"\x08", k::kCtrlBackspace});
  expectWholeKey(decoder, {"\x1B[A", k::kUp});
  EXPECT_EQ(decoder.decode("\x1B", true).code, k::kEsc);
}

}  // namespace
