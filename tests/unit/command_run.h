#pragma once
// The command-line commands run in the test's process: standard output and error captured,
// standard input from a text.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/commands.h"

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Standard output or error as a growing buffer.
class CapturedStream {
 public:
  CapturedStream() : file_(::open_memstream(&buffer_, &size_)) {
    if (!file_) throw std::runtime_error("open_memstream failed");
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;
  ~CapturedStream() {
    std::fclose(file_);
    std::free(buffer_);
  }
  std::FILE* file() const { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

// Runs `paytable words...` with the text as standard input (a real file, as a pipe gives one).
inline CommandResult runPaytable(const std::vector<std::string>& words,
                                 const std::string& input = "", const std::string& root = "/") {
  std::FILE* in = std::tmpfile();
  if (!in) throw std::runtime_error("tmpfile failed");
  std::fwrite(input.data(), 1, input.size(), in);
  std::fflush(in);
  std::rewind(in);
  CapturedStream out, err;
  CommandResult result;
  result.status = runCommand(words, "9.8.7", CommandIo{in, out.file(), err.file(), root});
  std::fclose(in);
  result.out = out.text();
  result.err = err.text();
  return result;
}
