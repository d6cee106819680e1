#include "store/journal.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace {

// Little-endian throughout, whatever the host's order.
constexpr std::array<std::uint8_t, 8> kMagic = {'P', 'T', 'J', 'O', 'U', 'R', 'N', 'L'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 8 + 8 + 8 + 4 + 4;
constexpr std::size_t kEntryBytes = 4 + kRecordBytes;
constexpr std::size_t kChecksumBytes = 4;

void put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> 8 * i));
}

std::uint64_t get(std::span<const std::uint8_t> in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint64_t{in[at + i]} << 8 * i;
  return value;
}

std::uint32_t checksum(std::span<const std::uint8_t> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // crc32 takes at most a uInt at a time.
  for (std::size_t at = 0; at < bytes.size(); at += 1u << 30) {
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(bytes.size() - at, 1u << 30));
    crc = crc32(crc, bytes.data() + at, chunk);
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace

std::vector<std::uint8_t> encodeJournal(const Journal& journal) {
  std::vector<std::uint8_t> out;
  out.reserve(kHeaderBytes + journal.entries.size() * kEntryBytes + kChecksumBytes);
  out.insert(out.end(), kMagic.begin(), kMagic.end());
  put(out, kVersion, 4);
  put(out, kRecordBytes, 4);
  put(out, journal.file.device, 8);
  put(out, journal.file.inode, 8);
  put(out, static_cast<std::uint64_t>(journal.lengthBefore), 8);
  put(out, static_cast<std::uint32_t>(journal.tables), 4);
  put(out, journal.entries.size(), 4);
  for (const JournalEntry& entry : journal.entries) {
    put(out, static_cast<std::uint32_t>(entry.record), 4);
    out.insert(out.end(), entry.before.begin(), entry.before.end());
  }
  put(out, checksum(out), 4);
  return out;
}

std::optional<Journal> decodeJournal(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderBytes + kChecksumBytes) return std::nullopt;
  if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return std::nullopt;
  if (get(bytes, 8, 4) != kVersion || get(bytes, 12, 4) != kRecordBytes) return std::nullopt;
  const std::uint64_t count = get(bytes, 44, 4);
  if (bytes.size() != kHeaderBytes + count * kEntryBytes + kChecksumBytes) return std::nullopt;
  const std::size_t body = bytes.size() - kChecksumBytes;
  if (checksum(bytes.first(body)) != get(bytes, body, 4)) return std::nullopt;
  Journal journal;
  journal.file = {static_cast<dev_t>(get(bytes, 16, 8)), static_cast<ino_t>(get(bytes, 24, 8))};
  journal.lengthBefore = static_cast<long long>(get(bytes, 32, 8));
  journal.tables = static_cast<int>(get(bytes, 40, 4));
  journal.entries.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kHeaderBytes + i * kEntryBytes;
    journal.entries[i].record = static_cast<int>(get(bytes, at, 4));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4), kRecordBytes,
                journal.entries[i].before.begin());
  }
  return journal;
}
