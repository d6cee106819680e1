#pragma once
// The decimal texts of amounts: what the form shows, what a field is filled with, and the number
// an edited field holds. Pure functions; no locale, no state.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// A number for PICTEXT: a double amount, or a 16-bit integer (the table number, the constant 0).
struct PicNumber {
  PicNumber(double v) : value(v), integer(false) {}
  PicNumber(int v) : value(static_cast<short>(v)), integer(true) {}
  double value;
  bool integer;
};

std::string NUMTEXT(double x);
std::string EDITTEXT(double x, int width);
double TEXTNUM(std::string_view text);
std::string PICTEXT(std::string_view picture, std::span<const PicNumber> values);
inline std::string PICTEXT(std::string_view picture, std::initializer_list<PicNumber> values) {
  return PICTEXT(picture, std::span<const PicNumber>(values.begin(), values.size()));
}
