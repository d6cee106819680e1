/*
 * Follows a chain of symbolic links one readlink at a time, for at most 40 hops.
 */
#include "platform/files/final_path.h"

#include <unistd.h>
#include <climits>

#include <vector>

namespace {

// As the kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

std::string directoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

std::string finalPath(const std::string& path) {
  std::string at = path;
  std::vector<char> target(PATH_MAX);
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    // Failure means no link to follow; a full buffer may hold a cut target, so the link itself is
    // returned.
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return at;
    std::string next(target.data(), static_cast<std::size_t>(n));
    // A relative target counts from the link's directory: /a/b pointing to c gives /a/c.
    if (!next.starts_with('/')) next.insert(0, directoryPart(at));
    at = std::move(next);
  }
  return at;
}
