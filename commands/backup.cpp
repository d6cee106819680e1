/*
 * Copies the tax file, and for a directory destination its history too, into temporary files that
 * replace the old backup only when complete. runBackup opens the live file, works out the targets
 * and refuses those that would touch live data, then copies under one read lock so both files show
 * the same state. Each NewCopy must be written, flushed and renamed in that order; an exception
 * before the rename removes the temporary file and leaves the old backup in place. The directory
 * is synced last, to make the new names durable.
 */
#include "commands/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/files/system_error.h"
#include "platform/text/printable.h"
#include "store/history_reader.h"
#include "store/taxstore.h"

namespace {

// A whole number of records, so each chunk starts on a record boundary, as the record number
// passed to read in copyTaxFile requires.
constexpr long long kChunkBytes = 4096LL * kRecordBytes;

// Resolves symbolic links and relative parts, so two spellings of one directory compare equal. A
// directory that does not exist throws here.
std::string realDirectory(const std::string& path) {
  char real[PATH_MAX];
  if (!::realpath(path.c_str(), real))
    throw SystemError("cannot back up to", path, std::strerror(errno));
  return real;
}

// A new file beside `target`, named uniquely, removed unless it is renamed onto the target.
class NewCopy {
 public:
  // The temporary name lies in the target's own directory because rename cannot cross file
  // systems. target_ must stay declared before temp_, which is built from it. mkostemp puts the
  // unique name into temp_ and creates the file for its owner alone, hence the mode set
  // afterwards.
  NewCopy(std::string target, mode_t mode)
      : target_(std::move(target)), temp_(target_ + ".XXXXXX") {
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0)
      throw SystemError("cannot back up to", printableName(target_), std::strerror(errno));
    ::fchmod(fd_, mode);
  }
  ~NewCopy() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) ::unlink(temp_.c_str());
  }
  NewCopy(const NewCopy&) = delete;
  NewCopy& operator=(const NewCopy&) = delete;

  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      // A write that accepts nothing sets no errno, so it is reported as a full disk; otherwise
      // the loop would never end.
      if (n <= 0) fail(n == 0 ? ENOSPC : errno);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Must come before rename: otherwise a crash could leave the target's name on data that never
  // reached the disk.
  void flush() {
    while (::fdatasync(fd_) != 0)
      if (errno != EINTR) fail(errno);
  }
  void rename() {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
    renamed_ = true;
  }

 private:
  [[noreturn]] void fail(int error) {
    throw SystemError("cannot back up to", printableName(target_), std::strerror(error));
  }

  std::string target_, temp_;
  int fd_ = -1;
  bool renamed_ = false;
};

void copyTaxFile(TaxStore& file, NewCopy& copy) {
  const long long length = file.lengthBytes();
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(length, kChunkBytes)));
  for (long long at = 0; at < length; at += kChunkBytes) {
    const auto count = static_cast<std::size_t>(std::min(kChunkBytes, length - at));
    // Records count from 1: the second chunk, at 4096 records, starts at record 4097. The last
    // chunk may be shorter and end inside a record, so stray bytes at the end are copied too. An
    // empty file skips the loop.
    file.read(static_cast<int>(at / kRecordBytes) + 1, 0, {chunk.data(), count});
    copy.write({reinterpret_cast<const char*>(chunk.data()), count});
  }
  copy.flush();
}

void syncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    throw SystemError("cannot back up to", printableName(directory), std::strerror(errno));
  // EINVAL means the file system cannot sync a directory, which does not fail the backup. The
  // error is saved before close can change errno.
  const int failed = ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
  ::close(fd);
  if (failed)
    throw SystemError("cannot back up to", printableName(directory), std::strerror(failed));
}

struct Targets {
  std::string tax, history, directory;
};

Targets targetsOf(std::string_view dest) {
  const std::string path(dest);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return {path + "/" + std::string(kTaxFileName), path + "/" + std::string(kHistoryFileName),
            path};
  // "a.tax" gives ".", "out/a.tax" gives "out", and "/a.tax" gives "/", since at least one
  // character is kept. The empty history name tells runBackup to copy the tax file only.
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : path.substr(0, std::max<std::size_t>(slash, 1));
  return {path, "", directory};
}

// Neither the data directory nor the live file (through any name) is written.
void refuseLiveFile(const Targets& targets, TaxStore& file, const std::string& liveDirectory) {
  const std::string shown = printableName(targets.tax);
  if (realDirectory(targets.directory) == realDirectory(liveDirectory))
    throw CommandError("--backup: " + shown + " is in the data directory; back up elsewhere");
  struct stat st {};
  // Device and inode reveal the live file behind a hard or symbolic link in another directory. A
  // target that does not exist yet fails stat and passes.
  if (::stat(targets.tax.c_str(), &st) == 0 &&
      FileIdentity{st.st_dev, st.st_ino} == file.identity())
    throw CommandError("--backup: " + shown + " is the tax file itself");
}

}  // namespace

int runBackup(std::string_view dest, std::string_view dir, const CommandIo& io) {
  if (dest.empty()) throw CommandError("--backup: DEST is empty");
  TaxStore file;
  openCommandTaxFile(file, dir, io, false);
  const Targets targets = targetsOf(dest);
  refuseLiveFile(targets, file, file.directory());
  struct stat tax {};
  if (::stat(file.hostPath().c_str(), &tax) != 0)
    throw SystemError("cannot read", file.name(), std::strerror(errno));
  // The tax file's own bits: whoever may read it may read its backup.
  const mode_t mode = tax.st_mode & 0666;
  std::unique_ptr<NewCopy> history;
  NewCopy copy(targets.tax, mode);
  {
    TaxStore::ReadLock reading(file);
    copyTaxFile(file, copy);
    if (!targets.history.empty()) {
      HistorySnapshot snapshot(file);
      if (snapshot.exists()) {
        history = std::make_unique<NewCopy>(targets.history, mode);
        snapshot.copy([&](std::string_view piece) { history->write(piece); });
        history->flush();
      }
    }
  }
  // Both copies are complete and flushed by now, so a failure while reading or writing either one
  // has replaced neither target. The lock is no longer needed for the renames.
  copy.rename();
  if (history) history->rename();
  syncDirectory(targets.directory);
  return 0;
}
