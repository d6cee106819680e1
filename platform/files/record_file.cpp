/*
 * Reads and writes a file of fixed-length records through replaceable system calls, and locks it
 * against other users of the file. openFile sets the descriptor, name and record length that the
 * other methods rely on, so a successful open must come first; opening again closes the earlier
 * file. Reading, writing, cutting and flushing repeat a call that a signal interrupted and throw
 * SystemError on other failures. A lock is built up in steps, and tryLock and unlock share the
 * same byte ranges.
 */
#include "platform/files/record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files/system_error.h"
#include "platform/text/printable.h"

namespace {
std::string reason(int error) { return std::strerror(error); }
}  // namespace

FileCalls systemFileCalls() {
  // The first form passes no mode, so flags that create a file belong to the second.
  return {[](const char* path, int flags) { return ::open(path, flags); },
          [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
          ::close,
          ::pread,
          ::pwrite,
          ::fdatasync,
          ::fsync,
          ::ftruncate,
          ::unlink,
          [](int fd, off_t offset, off_t count) {
            return ::sync_file_range(fd, offset, count, SYNC_FILE_RANGE_WRITE);
          }};
}

namespace {

// A byte far past any data. A writer that waits for the file holds it; a reader must share it
// for a moment before it takes its own lock, so that no new reader starts while a writer waits.
constexpr off_t kPendingByte = off_t{1} << 62;

struct flock range(short type, off_t start, off_t length) {
  // The zeroed structure leaves l_pid at 0, which the open-file-description lock commands require.
  // A length of 0 reaches to the end of the file, however far it grows.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return lock;
}

// False when another holds a lock that conflicts.
bool setLock(int fd, struct flock lock, const std::string& name) {
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    // Either code may report a conflicting lock. That is an ordinary answer, not an error.
    if (errno == EAGAIN || errno == EACCES) return false;
    if (errno != EINTR) throw SystemError("cannot lock", name, reason(errno));
  }
}

// The flock counterpart of setLock: LOCK_NB makes a conflict return at once instead of waiting.
bool setFlock(int fd, int operation, const std::string& name) {
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) throw SystemError("cannot lock", name, reason(errno));
  }
}

}  // namespace

bool RecordFile::tryLock(short type) {
  const bool writing = type == F_WRLCK;
  // Readers share this byte with each other but not with a writer, so a waiting writer turns new
  // readers away here, before they reach the data.
  if (!setLock(fd_, range(type, kPendingByte, 1), name_)) return false;
  // The range runs from 0 up to, but not including, the pending byte, so the two can be held and
  // released apart.
  const bool data = setLock(fd_, range(type, 0, kPendingByte), name_);
  // A reader gives the byte back whether or not it got the data; if it kept it, no writer could
  // start to wait. A writer keeps it even when refused.
  if (!writing) setLock(fd_, range(F_UNLCK, kPendingByte, 1), name_);
  if (!data) return false;
  if (setFlock(fd_, writing ? LOCK_EX : LOCK_SH, name_)) return true;
  // Without the flock the data range must not stay locked. A writer's pending byte lies outside
  // this range and stays held.
  setLock(fd_, range(F_UNLCK, 0, kPendingByte), name_);
  return false;
}

void RecordFile::unlock() {
  // Start 0 with length 0 covers the pending byte too, so this also withdraws a writer that is
  // still waiting.
  struct flock lock = range(F_UNLCK, 0, 0);
  ::fcntl(fd_, F_OFD_SETLK, &lock);
  ::flock(fd_, LOCK_UN);
}

struct stat RecordFile::status() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw SystemError("cannot read the state of", name_, reason(errno));
  return st;
}

FileIdentity RecordFile::identity() const {
  const struct stat st = status();
  return {st.st_dev, st.st_ino};
}

bool RecordFile::isNamedBy(const std::string& hostPath) const {
  struct stat open {
  }, named{};
  if (::fstat(fd_, &open) != 0) throw SystemError("cannot write", name_, reason(errno));
  // A name that cannot be looked up, for whatever reason, counts as not naming the file; only a
  // failure on the open descriptor throws.
  if (::stat(hostPath.c_str(), &named) != 0) return false;
  // Inode numbers are unique only within one device, so both must agree.
  return open.st_nlink > 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

RecordFile::~RecordFile() { close(); }

void RecordFile::open(const std::string& hostPath, const std::string& displayName, int recordLength,
                      bool writable) {
  openFile(hostPath, displayName, recordLength, writable, false);
}

bool RecordFile::openIfExists(const std::string& hostPath, const std::string& displayName,
                              int recordLength) {
  return openFile(hostPath, displayName, recordLength, false, true);
}

bool RecordFile::openFile(const std::string& hostPath, const std::string& displayName,
                          int recordLength, bool writable, bool missingAllowed) {
  // The earlier file is closed before anything can fail, so a failed open leaves this object
  // closed, not on the old file.
  close();
  name_ = printableName(displayName);
  recordLength_ = recordLength;
  // Non-blocking, so that a FIFO of that name cannot hold the program up.
  int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // The descriptor stays local until the checks have passed; fd_ is set only for a regular file.
  int fd = calls_.open(hostPath.c_str(), flags);
  if (fd < 0) {
    // Saved at once, since later calls may change errno.
    int error = errno;
    if (missingAllowed && error == ENOENT) return false;
    throw SystemError(writable ? "cannot open for writing" : "cannot open", name_, reason(error));
  }
  struct stat st {};
  std::string refusal;
  // The refusal is kept as text so that the descriptor can be closed before the throw, without the
  // close disturbing errno.
  if (::fstat(fd, &st) != 0)
    refusal = reason(errno);
  else if (S_ISDIR(st.st_mode))
    refusal = reason(EISDIR);
  else if (!S_ISREG(st.st_mode))
    refusal = "not a regular file";
  if (!refusal.empty()) {
    ::close(fd);
    throw SystemError("cannot open", name_, refusal);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  writable_ = writable;
  return true;
}

void RecordFile::close() {
  // The test makes a second close harmless, which the destructor and openFile rely on.
  if (fd_ >= 0) calls_.close(fd_);
  fd_ = -1;
}

long long RecordFile::lengthBytes() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw SystemError("cannot read the length of", name_, reason(errno));
  return st.st_size;
}

void RecordFile::read(int record, int offset, std::span<std::uint8_t> out) const {
  std::fill(out.begin(), out.end(), 0);
  // Record 3 at offset 10 with records of 128 bytes starts at 2 * 128 + 10 = 266. The cast comes
  // before the product, so a large file does not overflow an int.
  off_t at = static_cast<off_t>(record - 1) * recordLength_ + offset;
  std::size_t done = 0;
  while (done < out.size()) {
    // A short read is no end of file: the loop asks for the rest until a read gives 0.
    ssize_t n = calls_.pread(fd_, out.data() + done, out.size() - done, at + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SystemError("cannot read", name_, reason(errno));
    if (n == 0) break;  // the file ends here: the rest stays zero
    done += n;
  }
}

// A long write goes in pieces, each started on its way to the disk while the next is copied, so
// that the flush after them waits for less.
void RecordFile::writeAt(long long at, std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // 2,500,000 bytes go as two pieces of 1,048,576 and one of 402,848, if no write falls short.
    const std::size_t piece = std::min(bytes.size() - done, kPiece);
    ssize_t n = calls_.pwrite(fd_, bytes.data() + done, piece, at + done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno and would repeat for ever, so it is reported as a full
    // disk.
    if (n <= 0) throw SystemError("cannot write", name_, reason(n == 0 ? ENOSPC : errno));
    // The result is ignored, as this is only a hint; a caller that needs the bytes on the disk
    // must still call flush.
    calls_.startWriteback(fd_, at + done, n);
    done += n;
  }
}

void RecordFile::truncate(long long length) {
  while (calls_.ftruncate(fd_, length) != 0) {
    if (errno == EINTR) continue;
    throw SystemError("cannot write", name_, reason(errno));
  }
}

void RecordFile::flush() {
  // fdatasync also writes a changed file length, since the new data could not be read back without
  // it.
  while (calls_.fdatasync(fd_) != 0) {
    if (errno == EINTR) continue;
    throw SystemError("cannot write", name_, reason(errno));
  }
}
