#pragma once
// The journal as a file beside the tax file, through the store's system calls. Whoever acts on
// it holds its lock (flock), the writer from its creation to its removal, so that no program
// plays back or removes the journal of a writer that is still alive.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/files/record_file.h"
#include "store/journal.h"

class JournalFile {
 public:
  JournalFile(const FileCalls& calls, std::string path, std::string name);
  ~JournalFile() { close(); }
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  // The writer's: made anew and locked, the pieces that `write` gives written one after another
  // and flushed; on a failure it is gone.
  void create(const std::function<void(const JournalPut& put)>& write, mode_t mode);
  // The writer's, once the rest is on the disk: the seal written at the start and flushed.
  void seal(std::span<const std::uint8_t> seal);

  // The recoverer's: false when there is no journal.
  bool open();
  // False while another holds it: its writer lives, or another program recovers it.
  bool tryLock();
  // Whether the name still stands for the journal open here.
  bool stillNamed() const;
  struct stat status() const;
  // All of it; the caller has checked its size.
  std::vector<std::uint8_t> read() const;

  // Its name removed, while it is still held; and closed.
  void remove();
  void close();
  const std::string& name() const { return name_; }

 private:
  void writeAt(std::span<const std::uint8_t> bytes, off_t at);
  void flush();
  [[noreturn]] void failCreation(int error);

  const FileCalls& calls_;
  std::string path_, name_;
  int fd_ = -1;
};
