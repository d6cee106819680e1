/*
 * Turns a drive-style name into a host path, component by component. A name with a leading
 * separator starts at driveRoot, others at the current directory. Each component is looked up in
 * the path built so far: first as typed, then as in the name, then by a listing search that
 * ignores case. Once one is missing, the rest is appended as given. A DirectoryCache, when passed,
 * supplies the listings, so repeated searches need not read a directory again.
 */
#include "platform/files/hostpath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

bool isSeparator(char ch) { return ch == '\\' || ch == '/'; }
bool isLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
char foldCase(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  return true;
}

void appendComponent(std::string& path, std::string_view component) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += component;
}

// Links are not followed, so a dangling link still counts as an entry.
bool exists(const std::string& dir, std::string_view component) {
  std::string path = dir;
  appendComponent(path, component);
  struct stat st {};
  return ::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::vector<std::string> readListing(const std::string& dir) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), ::closedir);
  // A directory that cannot be opened gives an empty list, so no component matches in it.
  if (!listing) return names;
  while (const dirent* entry = ::readdir(listing.get())) names.emplace_back(entry->d_name);
  // readdir promises no order; sorting makes the choice between names differing only in case
  // repeatable, with TAX before Tax.
  std::sort(names.begin(), names.end());
  return names;
}

// The first name in byte order that is component in other case.
std::optional<std::string> caseMatch(const std::vector<std::string>& names,
                                     std::string_view component) {
  for (const std::string& name : names)
    if (sameIgnoringCase(name, component)) return name;
  return std::nullopt;
}

// The entry of directory dir that stands for component, if there is one. The spellings are
// tried directly; only where neither exists is the directory read.
std::optional<std::string> findEntry(const std::string& dir, std::string_view typed,
                                     std::string_view component, DirectoryCache* listings) {
  if (typed != component && exists(dir, typed)) return std::string(typed);
  if (exists(dir, component)) return std::string(component);
  if (listings) return caseMatch(listings->listing(dir), component);
  return caseMatch(readListing(dir), component);
}

std::string_view beforeCodeZero(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

const std::vector<std::string>& DirectoryCache::listing(const std::string& dir) {
  auto known = listings_.find(dir);
  if (known == listings_.end()) known = listings_.emplace(dir, readListing(dir)).first;
  return known->second;
}

std::string hostPath(std::string_view name, std::string_view driveRoot) {
  return hostPath(name, driveRoot, name);
}

std::string hostPath(std::string_view name, std::string_view driveRoot, std::string_view typed,
                     DirectoryCache* listings) {
  name = beforeCodeZero(name);
  typed = beforeCodeZero(typed);
  // The same offsets cut both strings below, so typed must equal name in length and separators; a
  // spelling that differs by more than case is dropped.
  if (!sameIgnoringCase(typed, name)) typed = name;
  // The drive letter itself is ignored: C:\DATA starts at driveRoot, C:DATA at the current
  // directory.
  if (name.size() >= 2 && isLetter(name[0]) && name[1] == ':') {
    name.remove_prefix(2);
    typed.remove_prefix(2);
  }
  std::string path = !name.empty() && isSeparator(name[0]) ? std::string(driveRoot) : "";
  bool lookingUp = true;  // until a component is missing: nothing below it can exist
  std::size_t at = 0;
  while (at < name.size()) {
    std::size_t end = at;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    std::string_view component = name.substr(at, end - at);
    std::string_view spelled = typed.substr(at, end - at);
    at = end + 1;
    // Leading and doubled separators give empty components, which add nothing.
    if (component.empty()) continue;
    std::optional<std::string> entry;
    if (lookingUp) entry = findEntry(path.empty() ? "." : path, spelled, component, listings);
    lookingUp = entry.has_value();
    appendComponent(path, entry ? *entry : component);
  }
  // An empty component adds only the closing slash, and none where the path already ends in one.
  if (!name.empty() && isSeparator(name.back())) appendComponent(path, "");
  return path.empty() ? "." : path;
}
