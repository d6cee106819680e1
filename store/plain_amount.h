#pragma once
// The commonest amount texts, read where they stand in a line: inline, as the reading of a CSV
// takes a million of them.
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Eight bytes of a text in one load, its first byte the lowest.
inline std::uint64_t eightBytes(const char* at) {
  std::uint64_t bytes = 0;
  std::memcpy(&bytes, at, sizeof bytes);
  if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
  return bytes;
}

// How many of the eight bytes, the lowest first, are digits before the first that is not.
inline int leadingDigits(std::uint64_t bytes) {
  // Each digit becomes 0 to 9, and 0x76 more carries into its top bit only from 10 up.
  const std::uint64_t values = bytes ^ 0x3030303030303030;
  const std::uint64_t notDigits =
      (((values & 0x7F7F7F7F7F7F7F7F) + 0x7676767676767676) | values) & 0x8080808080808080;
  return notDigits ? std::countr_zero(notDigits) / 8 : 8;
}

// The number that the first `count` digits (1 to 8) of the eight bytes make: the digits moved to
// the top, zeros before them, then paired, paired again and the halves joined by multiplication.
inline std::uint64_t digitsValue(std::uint64_t bytes, int count) {
  std::uint64_t v = (bytes ^ 0x3030303030303030) << (64 - 8 * count);
  v = v * 10 + (v >> 8);
  return ((v & 0x000000FF000000FF) * (100 + (std::uint64_t{1000000} << 32)) +
          ((v >> 16) & 0x000000FF000000FF) * (1 + (std::uint64_t{10000} << 32))) >>
         32;
}

// Up to 7 digits, and after a point up to 7 more, read eight bytes at a time where 16 bytes lie
// before the end; false where the text is not such, for the byte-by-byte reading.
inline bool shortDecimal(const char*& from, const char* end, double& magnitude) {
  static constexpr std::uint64_t kScale[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  static constexpr double kDivisor[8] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  if (end - from < 16) return false;
  const std::uint64_t head = eightBytes(from);
  const int wholeDigits = leadingDigits(head);
  if (wholeDigits == 0 || wholeDigits == 8) return false;
  const char* at = from + wholeDigits;
  std::uint64_t whole = digitsValue(head, wholeDigits);
  int decimals = 0;
  if (*at == '.') {
    const std::uint64_t tail = eightBytes(++at);
    decimals = leadingDigits(tail);
    if (decimals == 8) return false;
    if (decimals > 0) whole = whole * kScale[decimals] + digitsValue(tail, decimals);
    at += decimals;
  }
  // At most 14 digits: the whole number and the power of ten are exact, as below.
  magnitude = static_cast<double>(whole);
  if (decimals > 0) magnitude /= kDivisor[decimals];
  from = at;
  return true;
}

// The last text that took the general conversion, and the double it gave: the rows of an export
// repeat the same long amount, a lower bound of 0.01 in single precision, in every table.
struct LastConversion {
  static constexpr std::size_t kLongest = 32;
  char text[kLongest] = {};
  std::size_t length = 0;  // none yet
  double value = 0;

  // Whether the digits at `from` are the text, with no digit or point after it.
  bool startsAt(const char* from, const char* end) const {
    if (length == 0 || end - from < static_cast<std::ptrdiff_t>(length) ||
        std::memcmp(from, text, length) != 0)
      return false;
    const char* const after = from + length;
    return after == end || (*after != '.' && static_cast<unsigned char>(*after - '0') > 9);
  }
};

// from_chars of the digits, its text and value then kept in `last`.
inline bool generalDecimal(const char* start, const char* end, double& magnitude,
                           LastConversion* last) {
  const auto length = static_cast<std::size_t>(end - start);
  const auto [stop, error] = std::from_chars(start, end, magnitude, std::chars_format::general);
  if (error != std::errc() || stop != end) return false;
  if (last && length <= LastConversion::kLongest) {
    std::memcpy(last->text, start, length);
    last->length = length;
    last->value = magnitude;
  }
  return true;
}

// Digits with at most one point among them, up to the first byte that is neither; moves `from`
// past them, and false where there is no digit. Up to 2^53 in at most 19 digits, that whole
// number and the power of ten are exact as doubles, so one division (none without decimals)
// rounds as from_chars does; most amounts of a table are such, and read several times faster.
inline bool plainDecimal(const char*& from, const char* end, double& magnitude,
                         LastConversion* last = nullptr) {
  constexpr int kMostDigits = 19;  // below 2^64 whatever they are, and so are their decimals
  static constexpr double kPowersOfTen[kMostDigits + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                                           1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                                           1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  if (shortDecimal(from, end, magnitude)) return true;
  const char* const start = from;
  // "0" alone, two thirds of a table's amounts, without the loop's branches.
  if (end - start >= 2 && start[0] == '0' && start[1] != '.' &&
      static_cast<unsigned char>(start[1] - '0') > 9) {
    magnitude = 0;
    from = start + 1;
    return true;
  }
  if (last && last->startsAt(from, end)) {
    magnitude = last->value;
    from += last->length;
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
  return generalDecimal(start, at, magnitude, last);
}

// The same with a minus before the digits or not: where the field ends at `at`, the amount
// readAmount reads.
inline bool readPlainAmount(const char*& at, const char* end, double& amount,
                            LastConversion* last = nullptr) {
  const bool negative = at != end && *at == '-';
  if (negative) ++at;
  if (!plainDecimal(at, end, amount, last)) return false;
  if (negative) amount = -amount;
  return true;
}
