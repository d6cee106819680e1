#pragma once
// Record-file calls that fail as a disk or a file system can, for the tests of every failure.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <set>
#include <string>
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

// `calls` for the descriptors of files whose path ends in `suffix` ("QUORBEL.TAX", "QUORBEL.JNL"),
// the system's own for every other file the store opens.
inline FileCalls forFile(const std::string& suffix, FileCalls calls) {
  auto chosen = std::make_shared<std::set<int>>();
  const FileCalls system = systemFileCalls();
  auto matches = [suffix](const char* path) {
    const std::string p = path;
    if (p.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), p.end() - suffix.size(), [](char a, char b) {
      return std::toupper(static_cast<unsigned char>(a)) ==
             std::toupper(static_cast<unsigned char>(b));
    });
  };
  auto pick = [chosen, calls, system](int fd) -> const FileCalls& {
    return chosen->count(fd) ? calls : system;
  };
  FileCalls out = system;
  out.open = [=](const char* path, int flags) {
    const int fd = matches(path) ? calls.open(path, flags) : system.open(path, flags);
    if (fd >= 0 && matches(path)) chosen->insert(fd);
    return fd;
  };
  out.create = [=](const char* path, int flags, mode_t mode) {
    const int fd =
        matches(path) ? calls.create(path, flags, mode) : system.create(path, flags, mode);
    if (fd >= 0 && matches(path)) chosen->insert(fd);
    return fd;
  };
  out.close = [=](int fd) {
    const int result = pick(fd).close(fd);
    chosen->erase(fd);
    return result;
  };
  out.pread = [=](int fd, void* b, std::size_t n, off_t at) {
    return pick(fd).pread(fd, b, n, at);
  };
  out.pwrite = [=](int fd, const void* b, std::size_t n, off_t at) {
    return pick(fd).pwrite(fd, b, n, at);
  };
  out.fdatasync = [=](int fd) { return pick(fd).fdatasync(fd); };
  out.ftruncate = [=](int fd, off_t length) { return pick(fd).ftruncate(fd, length); };
  out.startWriteback = [=](int fd, off_t at, off_t n) {
    return pick(fd).startWriteback(fd, at, n);
  };
  return out;
}
