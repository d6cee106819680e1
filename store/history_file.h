#pragma once
// The history as a write keeps it: beside the tax file, opened for the write or created with the
// tax file's group and permission bits, never through a link; the write's block appended piece by
// piece from the length the journal keeps, then flushed once; cut back by the undo of the write.
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/files/record_file.h"

class HistoryFile {
 public:
  HistoryFile(const FileCalls& calls, std::string path, std::string name);
  ~HistoryFile();
  HistoryFile(const HistoryFile&) = delete;
  HistoryFile& operator=(const HistoryFile&) = delete;

  // Opens it, or creates it when there is none; `tax` is the tax file's status.
  void open(const struct stat& tax);
  long long length() const { return length_; }
  FileIdentity identity() const { return identity_; }
  // A piece of the block after those before it, from the length it had when opened (a new
  // history's title first).
  void append(std::string_view piece);
  // The pieces appended, to the disk.
  void flush();

 private:
  void write(std::string_view text);

  const FileCalls& calls_;
  std::string path_, name_;
  int fd_ = -1;
  long long length_ = 0, appended_ = 0;
  FileIdentity identity_;
};

// The undo's part: the history at `path`, when it is still `file` and longer than `length`, cut
// back to it and flushed. One moved aside since is left alone.
void cutBackHistory(const FileCalls& calls, const std::string& path, const std::string& name,
                    FileIdentity file, long long length);

// Why this user could not append to the history at `path` (or create it in `directory`), or ""
// when a write could.
std::string historyRefusal(const std::string& path, const std::string& directory);
