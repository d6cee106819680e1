#pragma once
// A tax table's 287 file bytes: the description, then the 34 amounts as little-endian
// binary64, whatever the host's order.
#include <array>
#include <cstdint>
#include <string_view>

#include "app/paytable.h"

inline constexpr std::string_view kTaxFileName = "QUORBEL.TAX";
constexpr int kDescriptionBytes = 15;
// More records than this count as this many.
constexpr int kMaxTableCount = 32767;

using RecordBytes = std::array<std::uint8_t, kRecordBytes>;
using Description = std::array<std::uint8_t, kDescriptionBytes>;

RecordBytes encodeRecord(const TaxTableRecord& record);
TaxTableRecord decodeRecord(const RecordBytes& bytes);
// The tables a file of this length holds: whole records only, at most 32767.
int tableCountOf(long long lengthBytes);
