/*
 * Turns a Journal into the bytes of a journal file, in today's format or in version 1. Version 1
 * is written field by field with put and not by encodeJournal, so a change to today's encoder
 * leaves its layout alone.
 */
#include "tests/support/journal_bytes.h"

#include <zlib.h>

#include <algorithm>

namespace {
void put(std::string& out, std::uint64_t value, int bytes) {
  // The low byte goes first, whatever the machine's own order: 287 in 4 bytes is 1F 01 00 00.
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> 8 * i) & 0xFF);
}
}  // namespace

std::string sealedJournal(const Journal& journal) {
  const std::vector<std::uint8_t> bytes = encodeJournal(journal);
  std::string text(bytes.begin(), bytes.end());
  const auto seal = journalSeal();
  std::copy(seal.begin(), seal.end(), text.begin());
  return text;
}

// Its own layout, whatever today's header holds: the checksum covered the magic too.
std::string version1Journal(const Journal& journal) {
  std::string text = "PTJOURNL";
  put(text, 1, 4);
  put(text, kRecordBytes, 4);
  put(text, journal.file.device, 8);
  put(text, journal.file.inode, 8);
  put(text, static_cast<std::uint64_t>(journal.lengthBefore), 8);
  put(text, static_cast<std::uint32_t>(journal.tables), 4);
  put(text, journal.entries.size(), 4);
  for (const JournalEntry& entry : journal.entries) {
    put(text, static_cast<std::uint32_t>(entry.record), 4);
    text.append(entry.before.begin(), entry.before.end());
  }
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()),
                          static_cast<uInt>(text.size()));
  put(text, crc, 4);
  return text;
}

std::string withChecksum(std::string sealed) {
  // The text must hold at least 12 bytes, or the unsigned sizes wrap. Of 100 bytes, 8 to 95 are
  // summed and the last 4 replaced.
  const std::size_t body = sealed.size() - 4;
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(sealed.data() + 8),
                          static_cast<uInt>(body - 8));
  sealed.resize(body);
  put(sealed, crc, 4);
  return sealed;
}
