#include "platform/files/fexists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/hostpath.h"

void FEXISTS(std::string_view name, int& result, std::string_view driveRoot, std::string_view typed,
             DirectoryCache* listings) {
  result = 0;
  name = name.substr(0, name.find('\0'));
  if (name.empty()) return;
  std::string path = hostPath(name, driveRoot, typed, listings);
  // Only a regular file is opened at all: opening a device can have effects of its own.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (regular) result = -1;
}
