#pragma once
// The rollback journal beside the tax file: the old bytes of every record that a write is about
// to change and the file's old length, closed by a checksum. The journal is written without its
// magic, flushed, and only then sealed with it: a journal without its magic was never followed
// by a write, one with it undoes a write that a crash cut short.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/record_file.h"
#include "store/taxrecord.h"

// An 8.3 name, as the package's own tools expect of a file in its directory.
inline constexpr std::string_view kJournalFileName = "QUORBEL.JNL";

struct JournalEntry {
  int record = 0;
  RecordBytes before{};  // zeros where the file held nothing
};

// The old bytes of the records that lay inside the file; those past its old end need none; they
// go with the cut back to the old length.
struct Journal {
  FileIdentity file;  // the tax file it belongs to
  long long lengthBefore = 0;
  int tables = 0;  // how many the write writes, those past the old end too
  std::vector<JournalEntry> entries;
  // The history and its length before the write, which the undo cuts it back to; -1 in a
  // journal of a write that kept no history.
  FileIdentity history;
  long long historyLength = -1;
};

// A record's old bytes where a write finds them, in the caller's memory or the store's.
struct OldRecord {
  int record = 0;
  const RecordBytes* before = nullptr;
};
std::vector<OldRecord> oldRecordsOf(const std::vector<JournalEntry>& entries);

// The journal as it is first written, everything but the seal (which stays zeros), given to
// `put` in pieces of at most about 256 KiB as it is made: a write of every table never holds a
// copy of its old bytes. `journal`'s fields but its entries, whose old bytes are `records`.
using JournalPut = std::function<void(std::span<const std::uint8_t> piece)>;
void writeJournal(const Journal& journal, std::span<const OldRecord> records,
                  const JournalPut& put);
// The same whole, of the journal's own entries.
std::vector<std::uint8_t> encodeJournal(const Journal& journal);
// The seal: these bytes at offset 0, once the rest is on the disk.
std::span<const std::uint8_t> journalSeal();
// No write makes a larger journal: one entry for every table there can be.
std::size_t maxJournalBytes();

// What a journal found beside the file says.
struct JournalReading {
  enum Kind {
    kComplete,  // a write may have begun: play it back
    kUnbegun,   // no record was written after it: remove it
    kRefused,   // neither: leave it, and say why
  } kind = kRefused;
  Journal journal;     // when complete
  std::string reason;  // when refused
};

// A journal of this version or of an earlier one, by that version's rules; a newer one, one of
// another record length and a damaged one are refused.
JournalReading decodeJournal(std::span<const std::uint8_t> bytes);
