/*
 * Reads a history from an open descriptor and reports its lines and its damage to a visitor.
 * readPieces fetches chunks up to a fixed length, readHistory joins them into lines, and Blocks
 * groups the lines into writes and checks each against its end line. HistorySnapshot keeps the
 * descriptor and the length seen when it was made, so what is appended later is not read. Lines
 * are passed on before their block is checked, so a visitor can rely on a write only once its end
 * line arrives.
 */
#include "store/history_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/system_error.h"
#include "store/taxstore.h"

namespace {

constexpr std::size_t kChunkBytes = 65536;
constexpr std::size_t kLongestLine = 65536;  // an added table's line takes under 2 KiB

// The block being read: where it began, its lines so far and their checksum.
class Blocks {
 public:
  explicit Blocks(const HistoryVisitor& visit) : visit_(visit) {}

  void take(int number, std::string_view text, bool tooLong) {
    if (tooLong) return damage(number, "the line is longer than 64 KiB");
    // Blank lines and comments are neither counted nor summed, so one added inside a block does
    // not damage it.
    if (text.empty() || text.front() == '#') return;
    const ParsedHistoryLine parsed = parseHistoryLine(text);
    if (!parsed.ok) return damage(number, parsed.refusal);
    const HistoryLine& line = parsed.line;
    // The order matters: a write line opens its block before the test for an open one, and an end
    // line leaves before it would be counted.
    if (line.kind == HistoryLine::kWrite) begin(number);
    if (!open_) return damage(number, "a line outside a write (no write line before it)");
    if (line.kind == HistoryLine::kEnd) return end(number, line);
    ++lines_;
    // The split dropped the line end, which the writer's checksum includes.
    checksum_ = historyChecksum(historyChecksum(checksum_, text), "\n");
    visit_.line(line, number);
  }

  void finish() {
    if (open_) cutShort();
  }

 private:
  void damage(int number, const std::string& reason) {
    damaged_ = true;
    visit_.damage(number, reason);
  }

  void cutShort() {
    visit_.damage(start_, "the write that begins here has no end line");
    open_ = false;
  }

  void begin(int number) {
    // A write line inside an open block means the earlier one was cut off; it is reported before
    // start_ is replaced.
    if (open_) cutShort();
    open_ = true;
    damaged_ = false;
    start_ = number;
    lines_ = 0;
    checksum_ = 0;
  }

  void end(int number, const HistoryLine& line) {
    open_ = false;
    // The damage has been reported already, so the visitor gets neither a second report nor the
    // end line.
    if (damaged_) return;
    if (line.lines != lines_ || line.checksum != checksum_)
      return damage(start_, "the write that begins here does not match its end line " +
                                std::to_string(number) + " (its line count or checksum)");
    visit_.line(line, number);
  }

  const HistoryVisitor& visit_;
  bool open_ = false, damaged_ = false;
  int start_ = 0, lines_ = 0;
  std::uint32_t checksum_ = 0;
};

}  // namespace

namespace {

// Each piece of the first `length` bytes in turn, read a chunk at a time.
void readPieces(int fd, long long length, const std::string& name,
                const std::function<void(std::string_view piece)>& take) {
  std::string buffer(kChunkBytes, '\0');
  for (long long at = 0; at < length;) {
    const auto want = static_cast<std::size_t>(std::min<long long>(length - at, kChunkBytes));
    const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SystemError("cannot read", name, std::strerror(errno));
    // The file has become shorter than `length`; reading stops without an error.
    if (n == 0) break;
    at += n;
    take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

}  // namespace

void readHistory(int fd, long long length, const std::string& name, const HistoryVisitor& visit) {
  Blocks blocks(visit);
  std::string line;
  bool tooLong = false;
  int number = 0;
  readPieces(fd, length, name, [&](std::string_view chunk) {
    for (std::size_t end; !chunk.empty(); chunk.remove_prefix(end + 1)) {
      end = std::min(chunk.find('\n'), chunk.size());
      const std::string_view piece = chunk.substr(0, end);
      // Once a line is too long, the rest of it is dropped up to its line end, which keeps `line`
      // bounded.
      tooLong = tooLong || line.size() + piece.size() > kLongestLine;
      if (!tooLong) line += piece;
      // No line end is left in this chunk: `line` carries the part over to the next one.
      if (end == chunk.size()) break;
      blocks.take(++number, line, tooLong);
      line.clear();
      tooLong = false;
    }
  });
  if (!line.empty() || tooLong) blocks.take(++number, line, tooLong);  // its line end torn off
  blocks.finish();
}

HistorySnapshot::HistorySnapshot(TaxStore& file) : name_(file.historyName()) {
  fd_ = ::open(file.historyPath().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // Having no history is not an error: fd_ stays negative, and read and copy then do nothing.
  if (fd_ < 0 && errno == ENOENT) return;
  if (fd_ < 0) throw SystemError("cannot read", name_, std::strerror(errno));
  struct stat st {};
  const char* refusal = ::fstat(fd_, &st) != 0 ? std::strerror(errno)
                        : S_ISREG(st.st_mode)  ? nullptr
                                               : "it is not a regular file";
  // The destructor does not run when a constructor throws, so the descriptor is closed here.
  if (refusal) {
    ::close(fd_);
    throw SystemError("cannot read", name_, refusal);
  }
  length_ = st.st_size;
  // Only noted, not thrown, so the history can still be read.
  if (!file.mayBeWrittenBy(st.st_uid))
    distrust_ =
        "it was made by user " + std::to_string(st.st_uid) + ", who may not write " + file.name();
}

HistorySnapshot::~HistorySnapshot() {
  if (fd_ >= 0) ::close(fd_);
}

void HistorySnapshot::read(const HistoryVisitor& visit) const {
  if (fd_ >= 0) readHistory(fd_, length_, name_, visit);
}

void HistorySnapshot::copy(const std::function<void(std::string_view piece)>& take) const {
  if (fd_ >= 0) readPieces(fd_, length_, name_, take);
}
