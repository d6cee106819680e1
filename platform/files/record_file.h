#pragma once
// A file of fixed-length records, as the DOS record files the package uses. Every failure the
// operating system reports is thrown as SystemError naming the file.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

// The system calls a RecordFile and the tax file's journal make. Tests put failing or short ones
// in their place, or record what a write does to the disk.
struct FileCalls {
  std::function<int(const char* path, int flags)> open;
  std::function<int(const char* path, int flags, mode_t mode)> create;
  std::function<int(int fd)> close;
  std::function<ssize_t(int fd, void* buffer, std::size_t count, off_t offset)> pread;
  std::function<ssize_t(int fd, const void* buffer, std::size_t count, off_t offset)> pwrite;
  std::function<int(int fd)> fdatasync;
  std::function<int(int fd)> fsync;
  std::function<int(int fd, off_t length)> ftruncate;
  std::function<int(const char* path)> unlink;
  // Starts writing a range back to the disk without waiting for it: a hint that lets the disk
  // work while the next bytes are made, never a flush, so a failure of it changes nothing.
  std::function<int(int fd, off_t offset, off_t count)> startWriteback;
};
// The operating system's own calls.
FileCalls systemFileCalls();

// A file's identity: which file a name or a descriptor stands for.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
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
  bool writable() const { return writable_; }
  const std::string& name() const { return name_; }

  long long lengthBytes() const;
  // Bytes from offset within record n (1-based); what the file does not hold reads as zeros.
  void read(int record, int offset, std::span<std::uint8_t> out) const;
  // All of bytes at offset `at`, continued after a short write or EINTR; nothing more.
  void writeAt(long long at, std::span<const std::uint8_t> bytes);
  // What was written reaches the disk (fdatasync).
  void flush();
  // Cuts the file to `length` bytes.
  void truncate(long long length);
  // The file's lock for reading (F_RDLCK) or writing (F_WRLCK): an open-file-description lock
  // and a flock(2) lock, shared or exclusive, taken only if no one holds one that conflicts;
  // closing another descriptor of the file, as the file-exists test does, cannot drop them.
  // False when another holds the file. A writer that is refused stays pending: until it gets
  // the file or unlocks, no new reader gets it, so readers one after another never keep it out.
  bool tryLock(short type);
  void unlock();
  FileIdentity identity() const;
  struct stat status() const;
  // Whether hostPath still names the open file: the same device and inode, and the file still
  // has a name (a link count above 0).
  bool isNamedBy(const std::string& hostPath) const;

  // Replaces the system calls of this file (for tests).
  void useCalls(FileCalls calls) { calls_ = std::move(calls); }
  const FileCalls& calls() const { return calls_; }

 private:
  bool openFile(const std::string& hostPath, const std::string& displayName, int recordLength,
                bool writable, bool missingAllowed);

  int fd_ = -1;
  int recordLength_ = 0;
  bool writable_ = false;
  std::string name_;
  FileCalls calls_;
};
