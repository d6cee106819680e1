// The whole utility on a scripted console, driven by keys made of the input's bytes, over real
// files. The first byte picks the files, the screen and the data path; each further byte is one
// key, or something another program does to the tax file meanwhile: append a table, cut the
// file, copy a new one over it, save table 1. After every key the cursor is inside the screen,
// and the tax file has changed only by those and by a save (F10), and that only within the
// saved record, which held what the program read (or was the add at the file's end).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/paytable.h"
#include "app/program.h"
#include "fuzz_support.h"
#include "platform/pc/machine.h"
#include "store/taxrecord.h"
#include "store/taxstore.h"
#include "tests/support/builders.h"
#include "tests/support/scripted_console.h"
#include "tests/support/temp_dir.h"

namespace {

namespace k = key;

constexpr std::size_t kMostKeys = 2000;

// The keys that are not typed characters: every exit key and every editing key.
// clang-format off
const std::vector<KeyCode> kSpecialKeys = [] {
  std::vector<KeyCode> keys{
      k::kEsc, k::kEnter, k::kCtrlEnter, k::kTab, k::kShiftTab, k::kUp, k::kDown, k::kPgUp,
      k::kPgDn, 7, 1, k::kHome, k::kEnd, k::kLeft, k::kRight, k::kIns, k::kDel, k::kBackspace,
      k::kCtrlBackspace, k::kCtrlHome, k::kCtrlEnd, k::kUnmapped, -3, 0xB0, 0xFF, 0x80, 3, 26};
  for (int n = 1; n <= 10; ++n)
    keys.insert(keys.end(), {k::F(n), k::ShiftF(n), k::CtrlF(n), k::AltF(n)});
  for (int i = 0; i < 6; ++i) keys.insert(keys.end(), {k::F(10), k::kEnter, k::kEsc});
  return keys;
}();
// clang-format on

KeyCode keyOf(std::uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return byte;
  return kSpecialKeys[byte % kSpecialKeys.size()];
}

// The journal's and the history's writes are the store's own; the checks are of the tax file's.
bool isJournalOrHistory(int fd) {
  char link[4096];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
  if (n <= 0) return false;
  const std::string target(link, static_cast<std::size_t>(n));
  return target.find("QUORBEL.JNL") != std::string::npos ||
         target.find("QUORBEL.HST") != std::string::npos;
}

// Input bytes that stand for something else than a key. 0xF8 to 0xFB: another program changes
// the file while the program waits for a key. 0xFC and the byte B after it: the program is
// killed at change B % 16 + 1 to a file in its next write (a write torn after B / 16 * 9
// bytes), and the next program opens the file.
enum Outside : std::uint8_t { kAppend = 0xF8, kCut, kReplace, kRewrite, kKill };

// The program died: what it left is for the next program's open.
struct WriterKilled {};

// The two ends of a save that found the file changed so that it must not write at all.
bool stoppedBecause(const std::string& message, std::string_view reason) {
  return message.starts_with("paytable: cannot write: ") && message.ends_with(reason);
}

std::string record(const std::string& description, double base) {
  return recordFile(taxRecord(description, [base](int k) { return base * (k + 1); }));
}

std::string tables(int count) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes += record("0" + std::to_string(n % 10) + " SINGLE", n);
  return bytes;
}

const std::array<std::string, 4> kTaxFiles = {tables(4), "", tables(3) + std::string(100, '\x7F'),
                                              tables(101)};

// Six colours 0x11 apart, each in the low byte of its word.
std::string configuration(int style, int colour) {
  ConfigValues values{style, {}};
  for (int i = 0; i < 6; ++i) values.colours[i] = (colour + 0x11 * i) & 0xFF;
  return configFile(values);
}

const std::array<std::optional<std::string>, 4> kConfigFiles = {
    configuration(2, 0x1E), std::nullopt, std::string(170, '\xFF'), configuration(-1, 0xF7)};

struct Write {
  off_t at;
  std::size_t count;
  int table;  // TableNumber as the write was made
};

// What of a file changes whenever anything writes to it.
struct FileStamp {
  off_t size;
  timespec modified, changed;
  bool operator==(const FileStamp& other) const {
    auto same = [](timespec a, timespec b) {
      return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return size == other.size && same(modified, other.modified) && same(changed, other.changed);
  }
};

// Keys from the input; before handing out each one it checks what the last one did.
class FuzzConsole final : public Console {
 public:
  void start(const std::uint8_t* keys, std::size_t count, const std::string& taxPath,
             const Paytable& app) {
    keys_ = keys;
    count_ = count;
    next_ = 0;
    last_ = 0;
    writes_.clear();
    saved_ = replaced_ = cut_ = false;
    killAt_ = 0;
    app_ = &app;
    path_ = taxPath;
    watch();
  }
  void finish() {
    checkFile();
    ::close(fd_);
  }
  void written(int fd, off_t at, std::size_t count) {
    // The save writes into no file but the one its name leads to: after a replacement, the
    // program reads the list again from the new file before it saves into it.
    struct stat written {
    }, named{};
    FUZZ_CHECK(::fstat(fd, &written) == 0 && ::fstat(fd_, &named) == 0);
    FUZZ_CHECK(written.st_dev == named.st_dev && written.st_ino == named.st_ino);
    const int table = app_->TableNumber;
    if (writes_.empty() && !app_->AddingTable) {
      const off_t start = static_cast<off_t>(table - 1) * kRecordBytes;
      FUZZ_CHECK(file_.size() >= static_cast<std::size_t>(start) + kRecordBytes);
      FUZZ_CHECK(file_.compare(start, kRecordBytes,
                               std::string(app_->TableAsRead.begin(), app_->TableAsRead.end())) ==
                 0);
    }
    writes_.push_back({at, count, table});
    saved_ = true;
  }
  void arm(std::uint8_t kill) {
    killAt_ = kill % 16 + 1;
    tornAfter_ = kill / 16 * 9u;
  }
  std::size_t tornAfter() const { return tornAfter_; }
  // Whether the write's next change to a file is where the program dies.
  bool diesNow() {
    if (killAt_ <= 0 || --killAt_ > 0) return false;
    killAt_ = 0;
    return true;
  }
  // The next program's open undoes or keeps the write: the file is the one before the save or
  // the one after it, and no journal is left.
  void afterKill(const std::string& journalPath) {
    {
      TaxStore next;
      next.open(path_, "QUORBEL.TAX", false);
    }
    FUZZ_CHECK(::access(journalPath.c_str(), F_OK) != 0);
    const std::string bytes = contents();
    if (bytes != file_) {
      FUZZ_CHECK(!writes_.empty());
      const auto start = static_cast<std::size_t>(writes_.front().table - 1) * kRecordBytes;
      const RecordBytes saved = encodeRecord(app_->CurrentRecord);
      std::string after = file_.substr(0, start) + std::string(saved.begin(), saved.end());
      if (file_.size() > start + kRecordBytes) after += file_.substr(start + kRecordBytes);
      FUZZ_CHECK(bytes == after);
    }
    writes_.clear();
    file_ = bytes;
    stamp_ = stamp();
    saved_ = true;
  }

  // Whether the files must be made afresh for the next input.
  bool changed() const { return saved_ || replaced_ || cut_ || outside_; }
  // Whether the run may have stopped with this message.
  bool mayStopWith(const std::string& message) const {
    return (replaced_ &&
            stoppedBecause(message, ": the file was replaced or removed since it was opened")) ||
           (cut_ && stoppedBecause(message, ": the file was shortened since it was opened"));
  }

  void present(const VideoFrame& frame) override {
    FUZZ_CHECK(frame.cursorRow >= 0 && frame.cursorRow < kScreenRows);
    FUZZ_CHECK(frame.cursorColumn >= 0 && frame.cursorColumn <= kScreenColumns);
  }

  KeyCode readKey() override {
    checkFile();
    outside_ = false;
    while (next_ < count_ && keys_[next_] >= kAppend && keys_[next_] <= kKill) {
      const auto what = static_cast<Outside>(keys_[next_++]);
      if (what != kKill)
        change(what);
      else if (next_ < count_)
        arm(keys_[next_++]);
    }
    if (next_ == count_) throw ScriptExhausted();
    last_ = keyOf(keys_[next_++]);
    return last_;
  }

 private:
  void watch() {
    fd_ = ::open(path_.c_str(), O_RDONLY);
    FUZZ_CHECK(fd_ >= 0);
    file_ = contents();
    stamp_ = stamp();
  }

  // Another program's change, made while the program waits for a key.
  void change(Outside what) {
    outside_ = true;
    const std::string other = record("99 ALL OTHER", 7);
    switch (what) {
      case kAppend:
        file_ += other;
        break;
      case kCut:
        file_.resize(file_.size() / 2);
        cut_ = true;
        break;
      case kReplace:
        replaced_ = replaced_ || app_->TaxFile.isOpen();  // before the open it is just the file
        break;
      case kRewrite:
        if (file_.size() >= kRecordBytes) file_.replace(0, kRecordBytes, other);
        break;
      case kKill:
        return;
    }
    const std::string fresh = path_ + ".NEW";
    writeFile(what == kReplace ? fresh : path_, file_);
    if (what == kReplace) FUZZ_CHECK(::rename(fresh.c_str(), path_.c_str()) == 0);
    ::close(fd_);
    watch();
  }

  FileStamp stamp() const {
    struct stat st {};
    FUZZ_CHECK(::fstat(fd_, &st) == 0);
    return {st.st_size, st.st_mtim, st.st_ctim};
  }
  std::string contents() const {
    std::string bytes(static_cast<std::size_t>(stamp().size), '\0');
    FUZZ_CHECK(::pread(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    return bytes;
  }

  // The file as it was after the last key, but for one whole record written since by a save.
  void checkFile() {
    const FileStamp now = stamp();
    if (writes_.empty()) {
      FUZZ_CHECK(now == stamp_);  // nothing wrote to it, through any call
      return;
    }
    const std::string bytes = contents();
    FUZZ_CHECK(last_ == k::F(10));
    const off_t start = static_cast<off_t>(writes_.front().table - 1) * kRecordBytes;
    const off_t end = start + kRecordBytes;
    for (const Write& write : writes_)
      FUZZ_CHECK(write.at >= start && write.at + static_cast<off_t>(write.count) <= end);
    FUZZ_CHECK(bytes.size() == std::max<std::size_t>(file_.size(), end));
    FUZZ_CHECK(bytes.compare(0, start, file_, 0, start) == 0);
    if (file_.size() > static_cast<std::size_t>(end))
      FUZZ_CHECK(bytes.compare(end, std::string::npos, file_, end) == 0);
    const RecordBytes saved = encodeRecord(app_->CurrentRecord);
    FUZZ_CHECK(bytes.compare(start, kRecordBytes, std::string(saved.begin(), saved.end())) == 0);
    writes_.clear();
    file_ = bytes;
    stamp_ = now;
  }

  const std::uint8_t* keys_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  KeyCode last_ = 0;
  std::string path_;
  int fd_ = -1;  // the file the data directory's name leads to now
  std::string file_;
  FileStamp stamp_{};
  std::vector<Write> writes_;
  bool saved_ = false, replaced_ = false, cut_ = false, outside_ = false;
  int killAt_ = 0;             // the change to a file that the program dies at, counted from 1
  std::size_t tornAfter_ = 0;  // the bytes of a write that the program dies in that get written
  const Paytable* app_ = nullptr;
};

// One console and two machines for the whole run: a machine costs more to build than most
// inputs take to run, so each input gets a machine put back to its state at power-on.
FuzzConsole gConsole;
Machine gColour(gConsole, false), gMonochrome(gConsole, true);
const std::vector<std::uint8_t> gPowerOn(gColour.textMemory(),
                                         gColour.textMemory() + gColour.textMemoryBytes());

Machine& poweredOn(bool monochrome) {
  Machine& machine = monochrome ? gMonochrome : gColour;
  std::copy_n(gPowerOn.begin(), machine.textMemoryBytes(), machine.textMemory());
  for (int page = 0; page < Machine::kColourPages; ++page) machine.setCursorPosition(page, 0, 0);
  machine.setCursorShape(6, 7);
  machine.setColour(7, 0);
  machine.setOutputPosition(1, 1);
  return machine;
}

const std::string& scratch() {
  static const std::string dir = std::filesystem::canonical(fuzz::scratchDirectory()).string();
  return dir;
}

// Typed data paths can lead anywhere; only the scratch directory and its files are opened (the
// directory itself to flush the journal's name).
bool insideScratch(const char* path) {
  std::error_code error;
  const std::string real = std::filesystem::weakly_canonical(path, error).string();
  return !error && (real == scratch() || real.starts_with(scratch() + "/"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string taxPath = scratch() + "/QUORBEL.TAX";
  const std::string configPath = scratch() + "/QUORBEL.CFG";
  // The files are made afresh only when the last input used others or saved a table.
  static int taxFile = -1, configFile = -1;
  if (taxFile != (choice & 3) || gConsole.changed()) {
    writeFile(taxPath, kTaxFiles[choice & 3]);
    ::unlink((scratch() + "/QUORBEL.HST").c_str());  // a history of the file before
  }
  taxFile = choice & 3;
  if (configFile != ((choice >> 2) & 3)) {
    ::unlink(configPath.c_str());
    if (const auto& config = kConfigFiles[(choice >> 2) & 3]) writeFile(configPath, *config);
  }
  configFile = (choice >> 2) & 3;
  // Now and then the data path is wrong and the operator has to type one.
  const char* commandLine = choice & 0x20 ? "c:\\nowhere\\" : "C:\\";

  Paytable app(poweredOn(choice & 0x10), scratch());
  gConsole.start(data + 1, std::min(size - 1, kMostKeys), taxPath, app);
  bool refused = false;
  FileCalls calls = systemFileCalls();
  calls.open = [&refused](const char* path, int flags) {
    if (insideScratch(path)) return ::open(path, flags);
    refused = true;
    errno = EACCES;
    return -1;
  };
  calls.pwrite = [](int fd, const void* bytes, std::size_t count, off_t at) {
    if (!isJournalOrHistory(fd)) gConsole.written(fd, at, count);
    if (gConsole.diesNow()) {
      if (::pwrite(fd, bytes, std::min(count, gConsole.tornAfter()), at) < 0) FUZZ_CHECK(false);
      throw WriterKilled{};
    }
    return ::pwrite(fd, bytes, count, at);
  };
  calls.create = [](const char* path, int flags, mode_t mode) {
    if (gConsole.diesNow()) throw WriterKilled{};
    return ::open(path, flags, mode);
  };
  calls.fdatasync = [](int fd) {
    if (gConsole.diesNow()) throw WriterKilled{};
    return ::fdatasync(fd);
  };
  calls.fsync = [](int fd) {
    if (gConsole.diesNow()) throw WriterKilled{};
    return ::fsync(fd);
  };
  calls.ftruncate = [](int fd, off_t length) {
    if (gConsole.diesNow()) throw WriterKilled{};
    return ::ftruncate(fd, length);
  };
  calls.unlink = [](const char* path) {
    if (gConsole.diesNow()) throw WriterKilled{};
    return ::unlink(path);
  };
  app.TaxFile.useCalls(calls);
  std::string message;
  try {
    const int status = RunProgram(app, commandLine, message);
    if (refused)
      FUZZ_CHECK(status == 1);
    else
      FUZZ_CHECK(status == 0 ? message.empty() : status == 1 && gConsole.mayStopWith(message));
  } catch (const ScriptExhausted&) {
    // the keys ran out: the normal end of one input
  } catch (const WriterKilled&) {
    app.TaxFile.close();
    gConsole.afterKill(scratch() + "/QUORBEL.JNL");
  }
  app.TaxFile.close();
  gConsole.finish();
  return 0;
}
