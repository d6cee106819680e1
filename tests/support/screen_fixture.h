#pragma once
// A machine on the scripted console, and readable views of its screen for golden comparisons.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/pc/machine.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"
#include "tests/support/scripted_console.h"

class ScreenTest : public ::testing::Test {
 protected:
  ScriptedConsole console;
  Machine machine{console, false};

  std::uint8_t charAt(int row, int column) const {
    return machine.textMemory()[((row - 1) * 80 + column - 1) * 2];
  }
  std::uint8_t attrAt(int row, int column) const {
    return machine.textMemory()[((row - 1) * 80 + column - 1) * 2 + 1];
  }
  // Rows top..bottom, columns left..right (1-based) as UTF-8 glyphs, one line a row.
  std::string text(int top, int left, int bottom, int right) const {
    std::string out;
    for (int r = top; r <= bottom; ++r) {
      for (int c = left; c <= right; ++c) utf8::append(out, cp437::toUnicode(charAt(r, c)));
      out += '\n';
    }
    return out;
  }
  std::string rowText(int row, int left = 1, int right = 80) const {
    std::string line = text(row, left, row, right);
    line.pop_back();
    return line;
  }
  // The raw bytes of a row's cells, for exact comparisons.
  std::string rowBytes(int row, int left, int right) const {
    std::string out;
    for (int c = left; c <= right; ++c) out += static_cast<char>(charAt(row, c));
    return out;
  }
  // Attributes of the same rectangle as two hex digits a cell, one line a row.
  std::string attrs(int top, int left, int bottom, int right) const {
    std::string out;
    char hex[4];
    for (int r = top; r <= bottom; ++r) {
      for (int c = left; c <= right; ++c) {
        std::snprintf(hex, sizeof hex, "%02X", attrAt(r, c));
        out += hex;
        if (c < right) out += ' ';
      }
      out += '\n';
    }
    return out;
  }
};
