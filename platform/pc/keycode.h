#pragma once
// A key press as the PC keyboard gives it: a character code 1 to 255, or minus the scan code
// of a key that has no character code.
using KeyCode = int;

namespace key {
constexpr KeyCode kBackspace = 8;
constexpr KeyCode kTab = 9;
constexpr KeyCode kCtrlEnter = 10;
constexpr KeyCode kEnter = 13;
constexpr KeyCode kEsc = 27;
constexpr KeyCode kCtrlBackspace = 127;
constexpr KeyCode kShiftTab = -15;
constexpr KeyCode kHome = -71;
constexpr KeyCode kUp = -72;
constexpr KeyCode kPgUp = -73;
constexpr KeyCode kLeft = -75;
constexpr KeyCode kRight = -77;
constexpr KeyCode kEnd = -79;
constexpr KeyCode kDown = -80;
constexpr KeyCode kPgDn = -81;
constexpr KeyCode kIns = -82;
constexpr KeyCode kDel = -83;
constexpr KeyCode kCtrlEnd = -117;
constexpr KeyCode kCtrlHome = -119;
constexpr KeyCode F(int n) { return -(58 + n); }       // F1..F10: -59..-68
constexpr KeyCode ShiftF(int n) { return -(83 + n); }  // -84..-93
constexpr KeyCode CtrlF(int n) { return -(93 + n); }   // -94..-103
constexpr KeyCode AltF(int n) { return -(103 + n); }   // -104..-113
// A key the PC keyboard has no code for (Alt-letter, F11, an unknown sequence): one key,
// no character code, acted on by nothing.
constexpr KeyCode kUnmapped = -255;
}  // namespace key
