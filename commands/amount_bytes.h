#pragma once
// Amount k of a record's bytes, read or written in place: little-endian binary64 at 15 + 8k, as
// the record codec stores it, for the loops over every amount of every table.
#include <bit>
#include <cstdint>

#include "store/taxrecord.h"

inline double amountAt(const RecordBytes& bytes, int k) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[15 + 8 * k + i];
  return std::bit_cast<double>(bits);
}

inline void setAmountAt(RecordBytes& bytes, int k, double x) {
  auto bits = std::bit_cast<std::uint64_t>(x);
  for (int i = 0; i < 8; ++i, bits >>= 8) bytes[15 + 8 * k + i] = static_cast<std::uint8_t>(bits);
}
