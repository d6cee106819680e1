#pragma once
// The tax file's locks as another program sees them.
#include <fcntl.h>
#include <unistd.h>

#include <string>

// Whether another open file description could lock the whole file now.
inline bool lockable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool free = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
  if (fd >= 0) ::close(fd);
  return free;
}
