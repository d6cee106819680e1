/*
 * Turns record numbers into byte positions and moves data there with positioned calls, so no file
 * offset carries over between calls. Both ways of opening end in openFile, which sets the name,
 * record length and descriptor that later reads and writes depend on. Opening and data transfer go
 * through the function table calls_, while fstat, fcntl and close are called directly.
 */
#include "platform/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/printable.h"

namespace {
std::string reason(int error) { return std::strerror(error); }
}  // namespace

FileCalls systemFileCalls() {
  // open is variadic, so a lambda fixes its two arguments; a mode would matter only when creating
  // a file.
  return {[](const char* path, int flags) { return ::open(path, flags); }, ::pread, ::pwrite,
          ::fdatasync};
}

RecordFile::~RecordFile() { close(); }

void RecordFile::open(const std::string& hostPath, const std::string& displayName,
                      int recordLength, bool writable) {
  openFile(hostPath, displayName, recordLength, writable, false);
}

bool RecordFile::openIfExists(const std::string& hostPath, const std::string& displayName,
                              int recordLength) {
  return openFile(hostPath, displayName, recordLength, false, true);
}

bool RecordFile::openFile(const std::string& hostPath, const std::string& displayName,
                          int recordLength, bool writable, bool missingAllowed) {
  // The earlier file goes first, so a failed open leaves nothing open.
  close();
  name_ = printableName(displayName);
  recordLength_ = recordLength;
  // Non-blocking, so that a FIFO of that name cannot hold the program up.
  int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = calls_.open(hostPath.c_str(), flags);
  if (fd < 0) {
    // Copied at once, since later calls may change errno.
    int error = errno;
    if (missingAllowed && error == ENOENT) return false;
    throw SystemError(writable ? "cannot open for writing" : "cannot open", name_, reason(error));
  }
  struct stat st{};
  std::string refusal;
  if (::fstat(fd, &st) != 0)
    refusal = reason(errno);
  else if (S_ISDIR(st.st_mode))
    refusal = reason(EISDIR);
  else if (!S_ISREG(st.st_mode))
    refusal = "not a regular file";
  // The descriptor is not in fd_ yet, so close() would miss it.
  if (!refusal.empty()) {
    ::close(fd);
    throw SystemError("cannot open", name_, refusal);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  return true;
}

void RecordFile::close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second close, such as the destructor's, do nothing.
  fd_ = -1;
}

long long RecordFile::lengthBytes() const {
  struct stat st{};
  if (::fstat(fd_, &st) != 0) throw SystemError("cannot read the length of", name_, reason(errno));
  return st.st_size;
}

void RecordFile::read(int record, int offset, std::span<std::uint8_t> out) const {
  std::fill(out.begin(), out.end(), 0);
  // Widened before multiplying, so a large file does not overflow int. With 128-byte records,
  // record 3 at offset 10 starts at 2 * 128 + 10 = 266.
  off_t at = static_cast<off_t>(record - 1) * recordLength_ + offset;
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = calls_.pread(fd_, out.data() + done, out.size() - done, at + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SystemError("cannot read", name_, reason(errno));
    if (n == 0) break;  // the file ends here: the rest stays zero
    done += n;
  }
}

void RecordFile::write(int record, std::span<const std::uint8_t> bytes) {
  off_t at = static_cast<off_t>(record - 1) * recordLength_;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = calls_.pwrite(fd_, bytes.data() + done, bytes.size() - done, at + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SystemError("cannot write", name_, reason(errno));
    // Zero sets no errno and would loop forever, so it counts as a full disk.
    if (n == 0) throw SystemError("cannot write", name_, reason(ENOSPC));
    done += n;
  }
  while (calls_.fdatasync(fd_) != 0) {
    if (errno != EINTR) throw SystemError("cannot write", name_, reason(errno));
  }
}
