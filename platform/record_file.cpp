#include "platform/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace {
std::string reason(int error) { return std::strerror(error); }
}  // namespace

RecordFile::~RecordFile() { close(); }

void RecordFile::open(const std::string& hostPath, const std::string& displayName,
                      int recordLength, bool writable) {
  close();
  name_ = displayName;
  recordLength_ = recordLength;
  int fd = ::open(hostPath.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw SystemError(writable ? "cannot open for writing" : "cannot open", name_, reason(errno));
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : errno ? errno : EINVAL;
    ::close(fd);
    throw SystemError("cannot open", name_, reason(error));
  }
  fd_ = fd;
}

void RecordFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

long long RecordFile::lengthBytes() const {
  struct stat st{};
  if (::fstat(fd_, &st) != 0) throw SystemError("cannot read the length of", name_, reason(errno));
  return st.st_size;
}

void RecordFile::read(int record, int offset, std::span<std::uint8_t> out) const {
  std::fill(out.begin(), out.end(), 0);
  off_t at = static_cast<off_t>(record - 1) * recordLength_ + offset;
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, at + done);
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
    ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, at + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SystemError("cannot write", name_, reason(errno));
    if (n == 0) throw SystemError("cannot write", name_, reason(ENOSPC));
    done += n;
  }
  while (::fdatasync(fd_) != 0) {
    if (errno != EINTR) throw SystemError("cannot write", name_, reason(errno));
  }
}
