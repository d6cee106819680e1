#pragma once
// A file of fixed-length records, as the DOS record files the package uses. Every failure the
// operating system reports is thrown as SystemError naming the file.
#include <cstdint>
#include <span>
#include <string>

class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  // Opens an existing file; never creates or shortens one. displayName names it in messages.
  void open(const std::string& hostPath, const std::string& displayName, int recordLength,
            bool writable);
  void close();
  bool isOpen() const { return fd_ >= 0; }

  long long lengthBytes() const;
  // Bytes from offset within record n (1-based); what the file does not hold reads as zeros.
  void read(int record, int offset, std::span<std::uint8_t> out) const;
  // The whole of record n in one positioned write, continued after a short write or EINTR,
  // then flushed to the disk.
  void write(int record, std::span<const std::uint8_t> bytes);

 private:
  int fd_ = -1;
  int recordLength_ = 0;
  std::string name_;
};
