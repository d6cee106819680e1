#pragma once
// Record-file calls that fail as a disk or a file system can, for the tests of every failure.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/files/record_file.h"

// Every read fails with error.
inline FileCalls failingReads(int error) {
  FileCalls calls = systemFileCalls();
  calls.pread = [error](int, void*, std::size_t, off_t) -> ssize_t {
    errno = error;
    return -1;
  };
  return calls;
}

// Every write fails with error.
inline FileCalls failingWrites(int error) {
  FileCalls calls = systemFileCalls();
  calls.pwrite = [error](int, const void*, std::size_t, off_t) -> ssize_t {
    errno = error;
    return -1;
  };
  return calls;
}

// How the disk answers the first writes and flushes; each answer is used once, then the real
// call takes over. A write answer >= 0 writes at most that many bytes, < 0 fails with -answer;
// a flush answer 0 flushes, < 0 fails with -answer.
struct DiskAnswers {
  std::vector<int> writes;
  std::vector<int> flushes;
};

inline FileCalls answeringCalls(DiskAnswers answers) {
  auto left = std::make_shared<DiskAnswers>(std::move(answers));
  auto next = [](std::vector<int>& queue) {
    int answer = queue.front();
    queue.erase(queue.begin());
    return answer;
  };
  FileCalls calls = systemFileCalls();
  calls.pwrite = [left, next](int fd, const void* data, std::size_t count, off_t at) -> ssize_t {
    if (left->writes.empty()) return ::pwrite(fd, data, count, at);
    int answer = next(left->writes);
    if (answer < 0) {
      errno = -answer;
      return -1;
    }
    return ::pwrite(fd, data, std::min<std::size_t>(count, answer), at);
  };
  calls.fdatasync = [left, next](int fd) {
    if (left->flushes.empty()) return ::fdatasync(fd);
    int answer = next(left->flushes);
    if (answer == 0) return ::fdatasync(fd);
    errno = -answer;
    return -1;
  };
  return calls;
}
