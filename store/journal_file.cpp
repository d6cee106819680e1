/*
 * Keeps one descriptor on the journal and, through it, the lock that tells other programs someone
 * is at work. A writer calls create, then seal, then remove; a recoverer calls open, tryLock and
 * stillNamed before it reads and removes. Closing the descriptor gives up the lock, so the paths
 * that delete the journal unlink the name first and close afterwards.
 */
#include "store/journal_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/system_error.h"

namespace {
std::string reason(int error) { return std::strerror(error); }
}  // namespace

JournalFile::JournalFile(const FileCalls& calls, std::string path, std::string name)
    : calls_(calls), path_(std::move(path)), name_(std::move(name)) {}

void JournalFile::close() {
  if (fd_ >= 0) calls_.close(fd_);
  fd_ = -1;
}

void JournalFile::create(const std::function<void(const JournalPut& put)>& write, mode_t mode) {
  // O_EXCL makes an existing journal an error instead of overwriting it. The umask may narrow the
  // mode given here, hence the fchmod below.
  fd_ = calls_.create(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd_ < 0) throw SystemError("cannot write", name_, reason(errno));
  // Whoever may write the tax file may need to undo what it records.
  ::fchmod(fd_, mode);
  // Another program that opened it in the moment before the lock may have removed it.
  if (!tryLock() || !stillNamed()) failCreation(EBUSY);
  try {
    // Runs on over the pieces, so each lands where the last one ended; the zeros for the seal are
    // part of the first.
    off_t at = 0;
    write([&](std::span<const std::uint8_t> piece) {
      writeAt(piece, at);
      at += static_cast<off_t>(piece.size());
    });
    flush();
  } catch (const SystemError& failure) {
    calls_.unlink(path_.c_str());
    close();
    throw;
  }
}

// Closes without unlinking: by now the name may be gone or stand for another program's journal.
void JournalFile::failCreation(int error) {
  close();
  throw SystemError("cannot write", name_, reason(error));
}

// The caller changes no record until this returns, so on failure the journal can simply be
// deleted.
void JournalFile::seal(std::span<const std::uint8_t> seal) {
  try {
    writeAt(seal, 0);
    flush();
  } catch (const SystemError&) {
    calls_.unlink(path_.c_str());
    close();
    throw;
  }
}

void JournalFile::writeAt(std::span<const std::uint8_t> bytes, off_t at) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        calls_.pwrite(fd_, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a full disk; retrying it could loop forever.
    if (n <= 0) throw SystemError("cannot write", name_, reason(n == 0 ? ENOSPC : errno));
    done += static_cast<std::size_t>(n);
  }
  // On its way to the disk while the next piece is made.
  calls_.startWriteback(fd_, at, static_cast<off_t>(bytes.size()));
}

void JournalFile::flush() {
  while (calls_.fdatasync(fd_) != 0)
    if (errno != EINTR) throw SystemError("cannot write", name_, reason(errno));
}

// Closing first drops the lock of an earlier round, as a caller may open again after losing the
// name. O_NONBLOCK keeps a FIFO under this name from hanging the open, and a symbolic link is an
// error.
bool JournalFile::open() {
  close();
  fd_ = calls_.open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd_ >= 0) return true;
  if (errno == ENOENT) return false;
  throw SystemError("cannot read", name_, reason(errno));
}

bool JournalFile::tryLock() {
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) throw SystemError("cannot lock", name_, reason(errno));
  }
}

// Needed after the lock is won: the previous holder may have unlinked the journal while this
// program waited, and the name may now belong to a newer one.
bool JournalFile::stillNamed() const {
  struct stat open = status(), named{};
  if (::lstat(path_.c_str(), &named) != 0) return false;
  return open.st_nlink > 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

struct stat JournalFile::status() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw SystemError("cannot read", name_, reason(errno));
  return st;
}

// As long as it was when it was looked at: short reads continued, EINTR retried.
std::vector<std::uint8_t> JournalFile::read() const {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status().st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        calls_.pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SystemError("cannot read", name_, reason(errno));
    // The file shrank since its size was taken; the result is trimmed to what was read.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

void JournalFile::remove() {
  if (calls_.unlink(path_.c_str()) != 0 && errno != ENOENT) {
    // Saved because close may change errno.
    const int error = errno;
    close();
    throw SystemError("cannot remove", name_, reason(error));
  }
  close();
}
