#pragma once
// The commonest amount texts, read where they stand in a line: inline, as the reading of a CSV
// takes a million of them.
#include <charconv>
#include <cstddef>
#include <cstdint>

// Digits with at most one point among them, up to the first byte that is neither; moves `from`
// past them, and false where there is no digit. Up to 2^53 in at most 19 digits, that whole
// number and the power of ten are exact as doubles, so one division (none without decimals)
// rounds as from_chars does; most amounts of a table are such, and read several times faster.
inline bool plainDecimal(const char*& from, const char* end, double& magnitude) {
  constexpr int kMostDigits = 19;  // below 2^64 whatever they are, and so are their decimals
  static constexpr double kPowersOfTen[kMostDigits + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                                           1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                                           1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  const char* const start = from;
  // "0" alone, two thirds of a table's amounts, without the loop's branches.
  if (end - start >= 2 && start[0] == '0' && start[1] != '.' &&
      static_cast<unsigned char>(start[1] - '0') > 9) {
    magnitude = 0;
    from = start + 1;
    return true;
  }
  const char* at = from;  // not `from` itself, which the compiler would store at every byte
  std::uint64_t whole = 0;
  int digits = 0;
  const char* point = nullptr;
  for (; at != end; ++at) {
    const unsigned digit = static_cast<unsigned char>(*at) - unsigned{'0'};
    if (digit < 10) {
      if (digits < kMostDigits) whole = whole * 10 + digit;
      ++digits;
    } else if (*at == '.' && !point) {
      point = at;
    } else {
      break;
    }
  }
  from = at;
  if (digits == 0) return false;
  const std::ptrdiff_t decimals = point ? at - point - 1 : 0;
  if (digits <= kMostDigits && whole <= (std::uint64_t{1} << 53)) {
    magnitude = static_cast<double>(whole);
    if (decimals > 0) magnitude /= kPowersOfTen[decimals];
    return true;
  }
  const auto [stop, error] = std::from_chars(start, at, magnitude, std::chars_format::general);
  return error == std::errc() && stop == at;
}

// The same with a minus before the digits or not: where the field ends at `at`, the amount
// readAmount reads.
inline bool readPlainAmount(const char*& at, const char* end, double& amount) {
  const bool negative = at != end && *at == '-';
  if (negative) ++at;
  if (!plainDecimal(at, end, amount)) return false;
  if (negative) amount = -amount;
  return true;
}
