#pragma once
// Record-file calls that fail as a disk or a file system can, for the tests of every failure.
#include <cerrno>

#include "platform/record_file.h"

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
