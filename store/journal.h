#pragma once
// The rollback journal beside the tax file: the old bytes of every record that a write is about
// to change and the file's old length, closed by a checksum. A complete journal undoes a write
// that a crash cut short; an incomplete one was never followed by a write.
#include <cstdint>
#include <optional>
#include <span>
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

std::vector<std::uint8_t> encodeJournal(const Journal& journal);
// The journal these bytes hold, or nothing when they are short, of another kind, or fail the
// checksum.
std::optional<Journal> decodeJournal(std::span<const std::uint8_t> bytes);
