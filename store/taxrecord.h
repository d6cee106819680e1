#pragma once
// A tax table: as held in memory, and as its 287 file bytes (the description, then the 34
// amounts as little-endian binary64, whatever the host's order).
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

inline constexpr std::string_view kTaxFileName = "QUORBEL.TAX";
constexpr int kRecordBytes = 287;
constexpr int kDescriptionBytes = 15;
constexpr int kAmountCount = 34;
// More records than this count as this many.
constexpr int kMaxTableCount = 32767;
// Bracket 1's lower bound as the form fixes it: 0.01 in single precision, widened.
inline const double kFirstLowerBound = std::bit_cast<double>(std::uint64_t{0x3F847AE140000000});

using RecordBytes = std::array<std::uint8_t, kRecordBytes>;
using Description = std::array<std::uint8_t, kDescriptionBytes>;

struct TaxBracket {
  double LowerBound = 0;
  double BaseTax = 0;
  double Percent = 0;
};

struct TaxTableRecord {
  std::array<std::uint8_t, kDescriptionBytes> Description{};
  double HeaderAmount1 = 0;
  double HeaderAmount2 = 0;
  double HeaderAmount3 = 0;
  double HeaderAmount4 = 0;
  std::array<TaxBracket, 10> Brackets{};

  // Amount k (0 to 33) of the record, stored at offset 15 + 8k.
  double& amount(int k);
  double amount(int k) const { return const_cast<TaxTableRecord*>(this)->amount(k); }
};

// Amount k of a record's bytes, read or written in place, for loops over every amount of every
// table.
// Little-endian in the file: one load or store on this host, a swap on a big-endian one.
inline std::uint64_t littleEndian(std::uint64_t bits) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(bits);
  return bits;
}
inline double amountAt(const RecordBytes& bytes, int k) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, bytes.data() + kDescriptionBytes + 8 * k, sizeof bits);
  return std::bit_cast<double>(littleEndian(bits));
}
inline void setAmountAt(RecordBytes& bytes, int k, double x) {
  const std::uint64_t bits = littleEndian(std::bit_cast<std::uint64_t>(x));
  std::memcpy(bytes.data() + kDescriptionBytes + 8 * k, &bits, sizeof bits);
}

RecordBytes encodeRecord(const TaxTableRecord& record);
TaxTableRecord decodeRecord(const RecordBytes& bytes);
// The tables a file of this length holds: whole records only, at most 32767.
int tableCountOf(long long lengthBytes);
