/*
 * Turns a rollback journal into bytes and back. writeJournal streams a header, one entry for each
 * old record and a closing checksum, with zeros where the magic belongs; what journalSeal returns
 * goes over them in a later write. decodeJournal looks at magic, version and record length before
 * it uses any count, then hands the bytes to that version's decoder. The verdict rests on the
 * order of the writes: without the magic no record was changed, and with it a version 2 journal
 * was already whole on the disk, so a mismatch there means damage.
 */
#include "store/journal.h"

#include <algorithm>
#include <array>

#include "store/crc32.h"

namespace {

// Little-endian throughout, whatever the host's order.
constexpr std::array<std::uint8_t, 8> kMagic = {'P', 'T', 'J', 'O', 'U', 'R', 'N', 'L'};
constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kEntryBytes = 4 + kRecordBytes;
constexpr std::size_t kChecksumBytes = 4;
constexpr std::size_t kSector = 512;  // what a power loss keeps or loses whole
constexpr std::size_t kPieceBytes = 256 * 1024;

// The low byte goes first: 287 in four bytes becomes 1F 01 00 00.
void put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> 8 * i));
}

// Nothing is checked here: the caller makes sure that `at + bytes` lies within `in`.
std::uint64_t get(std::span<const std::uint8_t> in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint64_t{in[at + i]} << 8 * i;
  return value;
}

// Continued from `crc`, 0 to begin.
std::uint32_t checksum(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  return crc32Of(crc, bytes.data(), bytes.size());
}

// The header's fields after the magic, the version and the record length, in their order: a
// field added here is written and read alike. Each is (value, bytes).
template <class JournalType, class Field>
void headerFields(JournalType& journal, Field field) {
  field(journal.file.device, 8);
  field(journal.file.inode, 8);
  field(journal.lengthBefore, 8);
  field(journal.tables, 4);
  field(journal.history.device, 8);
  field(journal.history.inode, 8);
  field(journal.historyLength, 8);
}

// Counted by running headerFields over a throwaway Journal, so the size follows the field list: 20
// fixed bytes and 52 of fields make 72.
std::size_t headerBytes() {
  std::size_t bytes = 8 + 4 + 4 + 4;  // magic, version, record length, entry count
  Journal probe;
  headerFields(probe, [&bytes](auto&, int size) { bytes += static_cast<std::size_t>(size); });
  return bytes;
}

bool allZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

JournalReading refused(std::string reason) {
  return {JournalReading::kRefused, {}, std::move(reason)};
}
JournalReading unbegun() { return {JournalReading::kUnbegun, {}, {}}; }
const JournalReading kDamaged = refused("it is damaged (its checksum does not hold)");

void readEntries(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count,
                 Journal& journal) {
  // Both decoders first compare the count with the real size, so an absurd count is turned away
  // before it can allocate anything here.
  journal.entries.resize(count);
  for (std::size_t i = 0; i < count; ++i, at += kEntryBytes) {
    journal.entries[i].record = static_cast<int>(get(bytes, at, 4));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4), kRecordBytes,
                journal.entries[i].before.begin());
  }
}

// Version 1 wrote its magic first and flushed once: a journal that does not add up is one whose
// write never began, as long as it looks cut short (shorter than it says, or a sector of it
// never written); whole but with a wrong checksum, it was damaged after.
constexpr std::size_t kVersion1Header = 48;

JournalReading decodeVersion1(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kVersion1Header) return unbegun();
  const std::uint64_t count = get(bytes, 44, 4);
  // In 64 bits a four-byte count cannot overflow this. Two entries give 48 + 2 * 291 + 4 = 634
  // bytes.
  const std::uint64_t size = kVersion1Header + count * kEntryBytes + kChecksumBytes;
  const std::size_t body = bytes.size() - kChecksumBytes;
  // The checksum of this version starts at byte 0 and takes in the magic; decodeSealed starts
  // after it.
  if (bytes.size() == size && checksum(0, bytes.first(body)) == get(bytes, body, 4)) {
    Journal journal;
    journal.file = {static_cast<dev_t>(get(bytes, 16, 8)), static_cast<ino_t>(get(bytes, 24, 8))};
    journal.lengthBefore = static_cast<long long>(get(bytes, 32, 8));
    journal.tables = static_cast<int>(get(bytes, 40, 4));
    readEntries(bytes, kVersion1Header, count, journal);
    return {JournalReading::kComplete, std::move(journal), {}};
  }
  if (bytes.size() < size) return unbegun();
  if (bytes.size() > size) return kDamaged;
  for (std::size_t at = 0; at < bytes.size(); at += kSector)
    if (allZero(bytes.subspan(at, std::min(kSector, bytes.size() - at)))) return unbegun();
  return kDamaged;
}

JournalReading decodeSealed(std::span<const std::uint8_t> bytes) {
  const std::size_t header = headerBytes();
  // The seal follows a flush of everything else, so a wrong size under a seal is not taken for a
  // write that never began.
  if (bytes.size() < header + kChecksumBytes) return kDamaged;
  const std::uint64_t count = get(bytes, header - 4, 4);
  if (bytes.size() != header + count * kEntryBytes + kChecksumBytes) return kDamaged;
  const std::size_t body = bytes.size() - kChecksumBytes;
  if (checksum(0, bytes.subspan(8, body - 8)) != get(bytes, body, 4)) return kDamaged;
  Journal journal;
  // The fields start after magic, version and record length. A history length of -1 was stored as
  // eight FF bytes, and the cast turns them back into -1.
  std::size_t at = 16;
  headerFields(journal, [&](auto& value, int size) {
    value = static_cast<std::remove_reference_t<decltype(value)>>(get(bytes, at, size));
    at += static_cast<std::size_t>(size);
  });
  readEntries(bytes, header, count, journal);
  return {JournalReading::kComplete, std::move(journal), {}};
}

}  // namespace

std::span<const std::uint8_t> journalSeal() { return kMagic; }

std::size_t maxJournalBytes() {
  // The larger of the two headers, so that a full journal of either version fits: 72 + 32767 * 291
  // + 4 = 9535273 bytes.
  return std::max(headerBytes(), kVersion1Header) + kMaxTableCount * kEntryBytes + kChecksumBytes;
}

// The result points into `entries`, which must outlive it and must not be resized meanwhile.
std::vector<OldRecord> oldRecordsOf(const std::vector<JournalEntry>& entries) {
  std::vector<OldRecord> records;
  records.reserve(entries.size());
  for (const JournalEntry& entry : entries) records.push_back({entry.record, &entry.before});
  return records;
}

void writeJournal(const Journal& journal, std::span<const OldRecord> records,
                  const JournalPut& give) {
  std::vector<std::uint8_t> out;
  out.reserve(kPieceBytes + kEntryBytes);
  out.resize(kMagic.size(), 0);
  put(out, kVersion, 4);
  put(out, kRecordBytes, 4);
  headerFields(journal, [&out](const auto& value, int size) {
    put(out, static_cast<std::uint64_t>(value), size);
  });
  put(out, records.size(), 4);
  // The checksum covers everything after the magic, so the first piece's is taken from there.
  std::uint32_t crc = 0;
  std::size_t covered = kMagic.size();
  // `covered` skips the eight zeros of the first piece only; later pieces count from their first
  // byte. The checksum is taken before `give`, as the buffer is then emptied for reuse.
  const auto givePiece = [&] {
    crc = checksum(crc, std::span(out).subspan(covered));
    give(out);
    out.clear();
    covered = 0;
  };
  for (const OldRecord& record : records) {
    // Tested before an entry is added, so a piece ends on a whole entry and may run past the limit
    // by less than one. The first piece closes after 901 entries, at 72 + 901 * 291 = 262263
    // bytes.
    if (out.size() >= kPieceBytes) givePiece();
    put(out, static_cast<std::uint32_t>(record.record), 4);
    out.insert(out.end(), record.before->begin(), record.before->end());
  }
  crc = checksum(crc, std::span(out).subspan(covered));
  put(out, crc, 4);
  give(out);
}

// The magic is still zeros in the result, so decodeJournal calls it unbegun until the seal is
// copied over its first eight bytes.
std::vector<std::uint8_t> encodeJournal(const Journal& journal) {
  std::vector<std::uint8_t> whole;
  whole.reserve(headerBytes() + journal.entries.size() * kEntryBytes + kChecksumBytes);
  writeJournal(journal, oldRecordsOf(journal.entries),
               [&whole](std::span<const std::uint8_t> piece) {
                 whole.insert(whole.end(), piece.begin(), piece.end());
               });
  return whole;
}

JournalReading decodeJournal(std::span<const std::uint8_t> bytes) {
  const bool sealed = bytes.size() >= kMagic.size() && !allZero(bytes.first(kMagic.size()));
  if (sealed && !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()))
    return refused("it is not a journal of paytable's");
  const std::uint64_t version = bytes.size() >= 12 ? get(bytes, 8, 4) : 0;
  // Tested before the missing seal: the rule that an unsealed journal may be removed is known only
  // for versions up to this one.
  if (version > kVersion)
    return refused("it was left by a newer paytable (journal version " + std::to_string(version) +
                   ")");
  if (!sealed) return unbegun();
  // Too short for a record length. Version 2 is sealed last, so this is damage; version 1 began
  // with its magic, so a crash can leave such a stub.
  if (bytes.size() < 16) return version == kVersion ? kDamaged : unbegun();
  if (get(bytes, 12, 4) != kRecordBytes)
    return refused("its records are " + std::to_string(get(bytes, 12, 4)) + " bytes long, not " +
                   std::to_string(kRecordBytes));
  if (version == 1) return decodeVersion1(bytes);
  if (version == kVersion) return decodeSealed(bytes);
  return kDamaged;
}
