/*
 * Appends one write's block to the history and takes it away again on undo. HistoryFile has to be
 * opened first: open records the file's length and identity, append writes the pieces after that
 * length, and flush waits for the disk. cutBackHistory opens the path anew and shortens the file
 * only if it is still the same one. historyRefusal applies the same shape test without opening
 * anything.
 */
#include "store/history_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/system_error.h"
#include "store/history.h"

namespace {

constexpr const char* kNoLink = "it is a link; the history is never written through one";

std::string openReason(int error) {
  // With O_NOFOLLOW, open reports a symbolic link as ELOOP, or as EMLINK on some systems.
  return error == ELOOP || error == EMLINK ? kNoLink : std::strerror(error);
}

// What stops a history from being written: a link, or another kind of file.
const char* shapeRefusal(const struct stat& st) {
  // A second hard link counts as a link too, since the same bytes can then be reached under
  // another name.
  if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1)) return kNoLink;
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  return nullptr;
}

void flushed(const FileCalls& calls, int fd, const std::string& name) {
  while (calls.fdatasync(fd) != 0)
    if (errno != EINTR) throw SystemError("cannot write", name, std::strerror(errno));
}

}  // namespace

HistoryFile::HistoryFile(const FileCalls& calls, std::string path, std::string name)
    : calls_(calls), path_(std::move(path)), name_(std::move(name)) {}

HistoryFile::~HistoryFile() {
  if (fd_ >= 0) calls_.close(fd_);
}

void HistoryFile::open(const struct stat& tax) {
  // O_NONBLOCK keeps open from waiting on a FIFO.
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  fd_ = calls_.open(path_.c_str(), kFlags);
  if (fd_ < 0 && errno == ENOENT) {
    const mode_t mode = tax.st_mode & 0666;
    // O_EXCL makes this fail if something took the name after the open above.
    fd_ = calls_.create(path_.c_str(), kFlags | O_CREAT | O_EXCL, mode);
    // The tax file's bits whatever the umask, and its group where this user may give it (one
    // who may not keeps their own, which --check says).
    if (fd_ >= 0 && ::fchown(fd_, static_cast<uid_t>(-1), tax.st_gid) != 0) errno = 0;
    if (fd_ >= 0) ::fchmod(fd_, mode);
  }
  if (fd_ < 0) throw SystemError("cannot write", name_, openReason(errno));
  struct stat st {};
  // Asks the descriptor and not the path, so the file tested is the one that will be written.
  if (::fstat(fd_, &st) != 0) throw SystemError("cannot write", name_, std::strerror(errno));
  if (const char* refusal = shapeRefusal(st)) throw SystemError("cannot write", name_, refusal);
  length_ = st.st_size;
  identity_ = {st.st_dev, st.st_ino};
}

void HistoryFile::append(std::string_view piece) {
  // A file that exists but is empty gets the title as well.
  if (length_ > 0 || appended_ > 0) return write(piece);
  std::string text(kHistoryTitle);
  write(text.append(piece));
}

void HistoryFile::flush() { flushed(calls_, fd_, name_); }

void HistoryFile::write(std::string_view text) {
  const auto at = static_cast<off_t>(length_ + appended_);
  for (std::size_t done = 0; done < text.size();) {
    // A short write moves `done` and `appended_` together: on a history of 500 bytes, after 300 of
    // the first 1000 are written, the next turn goes on at offset 800.
    const ssize_t n = calls_.pwrite(fd_, text.data() + done, text.size() - done,
                                    static_cast<off_t>(length_ + appended_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw SystemError("cannot write", name_, std::strerror(n == 0 ? ENOSPC : errno));
    done += static_cast<std::size_t>(n);
    appended_ += n;
  }
  // On its way to the disk while the next piece is made.
  calls_.startWriteback(fd_, at, static_cast<off_t>(text.size()));
}

void cutBackHistory(const FileCalls& calls, const std::string& path, const std::string& name,
                    FileIdentity file, long long length) {
  const int fd = calls.open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return;
  if (fd < 0) throw SystemError("cannot cut back", name, openReason(errno));
  // Closes the descriptor on the early return and on each throw below.
  struct Closing {
    const FileCalls& calls;
    int fd;
    ~Closing() { calls.close(fd); }
  } closing{calls, fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw SystemError("cannot cut back", name, std::strerror(errno));
  // With `length` 500 and a size of 800, the last 300 bytes go. A file already shorter is left, as
  // ftruncate would lengthen it with zeros.
  if (!(FileIdentity{st.st_dev, st.st_ino} == file) || st.st_size <= length) return;
  if (calls.ftruncate(fd, static_cast<off_t>(length)) != 0)
    throw SystemError("cannot cut back", name, std::strerror(errno));
  flushed(calls, fd, name);
}

std::string historyRefusal(const std::string& path, const std::string& directory) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return std::strerror(errno);
    // Making a file needs both write and search permission on the directory, asked here for the
    // effective user as open would.
    if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
      return std::string("it cannot be made in ") + directory + ": " + std::strerror(errno);
    return "";
  }
  if (const char* refusal = shapeRefusal(st)) return refusal;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return std::strerror(errno);
  return "";
}
