#pragma once
// A file of fixed-length records, as the DOS record files the package uses. Every failure the
// operating system reports is thrown as SystemError naming the file.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

// The system calls a RecordFile makes. Tests put failing or short ones in their place.
struct FileCalls {
  std::function<int(const char* path, int flags)> open;
  std::function<ssize_t(int fd, void* buffer, std::size_t count, off_t offset)> pread;
  std::function<ssize_t(int fd, const void* buffer, std::size_t count, off_t offset)> pwrite;
  std::function<int(int fd)> fdatasync;
};
// The operating system's own calls.
FileCalls systemFileCalls();

// An exclusive lock on a whole file, held while this object lives. Open-file-description locks
// (F_OFD_SETLKW): closing another descriptor of the same file, as the file-exists test does,
// cannot drop it, and every writer of ours waits for the others.
class RecordLock {
 public:
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  RecordLock(RecordLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ~RecordLock();

 private:
  friend class RecordFile;
  explicit RecordLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

class RecordFile {
 public:
  RecordFile() : calls_(systemFileCalls()) {}
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  // Opens an existing file; never creates or shortens one. displayName names it in messages
  // (its control bytes shown escaped).
  void open(const std::string& hostPath, const std::string& displayName, int recordLength,
            bool writable);
  // As open, read-only, but a file that does not exist gives false instead of an error.
  bool openIfExists(const std::string& hostPath, const std::string& displayName, int recordLength);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }

  long long lengthBytes() const;
  // Bytes from offset within record n (1-based); what the file does not hold reads as zeros.
  void read(int record, int offset, std::span<std::uint8_t> out) const;
  // The whole of record n in one positioned write, continued after a short write or EINTR,
  // then flushed to the disk unless the caller flushes several writes at once. When that
  // fails, the record's old bytes are put back.
  void write(int record, std::span<const std::uint8_t> bytes, bool flushed = true);
  // What was written reaches the disk (fdatasync).
  void flush();
  // Waits for an exclusive lock on the whole file; it is released when the lock is destroyed.
  RecordLock lockExclusive();
  // Cuts the file back to `length` once it has grown past it, flushed to the disk: a failed
  // import drops the records it added. Never makes a file shorter than `length`.
  void shrinkTo(long long length);
  // Whether hostPath still names the open file: the same device and inode, and the file still
  // has a name (a link count above 0).
  bool isNamedBy(const std::string& hostPath) const;

  // Replaces the system calls of this file (for tests).
  void useCalls(FileCalls calls) { calls_ = std::move(calls); }

 private:
  bool openFile(const std::string& hostPath, const std::string& displayName, int recordLength,
                bool writable, bool missingAllowed);
  // Writes back what a failed write of the bytes at `at` overwrote, and drops what it appended.
  void putBack(off_t at, std::span<const std::uint8_t> before, long long lengthBefore);

  int fd_ = -1;
  int recordLength_ = 0;
  std::string name_;
  FileCalls calls_;
};
